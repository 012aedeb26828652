# lumo_embed_resources(TARGET target RESOURCES id1 file1 [SHA256_OF expanded1] [id2 file2 ...]
#                      [DEPENDS targets ...])
#
# Links files (payload containers) into target together with the table through which
# FindResource, SizeofResource and LoadResource (platform/Resources.h) find them by id.
#
# - ids are numbers from 1 to 65535, each used once.
# - A relative file is taken from the current binary folder, where build outputs go. The files
#   may be outputs of custom commands of the same folder; the table is rebuilt whenever one of
#   them changes. Outputs made in another folder need a custom target there, named in DEPENDS.
# - SHA256_OF after a resource records, beside it in the table, the SHA-256 digest of another
#   file (a container's expanded bytes), computed when the program is built (ResourceSha256).
#   That file is taken like the resource files and may be made by a custom command too.
# - target is an executable, a shared library or an object library, whose objects are always
#   linked. A static library is refused: a program would drop its table unnoticed.
# - One call per target, with all its resources: a program has one table.
include_guard(GLOBAL)

function(lumo_embed_resources)
    cmake_parse_arguments(ARG "" "TARGET" "RESOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_TARGET OR NOT TARGET "${ARG_TARGET}")
        message(FATAL_ERROR "lumo_embed_resources: TARGET must name an existing target")
    endif()
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lumo_embed_resources: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    get_target_property(type ${ARG_TARGET} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        message(FATAL_ERROR "lumo_embed_resources: ${ARG_TARGET} is a ${type}; resources go "
                            "into an executable, a shared library or an object library")
    endif()
    get_target_property(done ${ARG_TARGET} LUMO_EMBEDDED_RESOURCES)
    if(done)
        message(FATAL_ERROR "lumo_embed_resources: ${ARG_TARGET} has its resources already; "
                            "name them all in one call")
    endif()
    list(LENGTH ARG_RESOURCES count)
    if(count EQUAL 0)
        message(FATAL_ERROR "lumo_embed_resources: RESOURCES takes pairs of id and file")
    endif()

    set(digest_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Sha256Initializer.cmake")
    string(MAKE_C_IDENTIFIER "${ARG_TARGET}" prefix)
    set(ids "")
    set(files "")
    set(assembly "")
    set(declarations "")
    set(digests "")
    set(entries "")
    set(i 0)
    while(i LESS count)
        math(EXPR j "${i} + 1")
        if(j GREATER_EQUAL count)
            message(FATAL_ERROR "lumo_embed_resources: RESOURCES takes pairs of id and file")
        endif()
        list(GET ARG_RESOURCES ${i} id)
        list(GET ARG_RESOURCES ${j} file)
        math(EXPR i "${i} + 2")
        set(expanded "")
        if(i LESS count)
            list(GET ARG_RESOURCES ${i} keyword)
            if(keyword STREQUAL "SHA256_OF")
                math(EXPR k "${i} + 1")
                if(k GREATER_EQUAL count)
                    message(FATAL_ERROR "lumo_embed_resources: SHA256_OF needs a file")
                endif()
                list(GET ARG_RESOURCES ${k} expanded)
                math(EXPR i "${i} + 2")
            endif()
        endif()
        if(NOT id MATCHES "^[0-9]+$" OR id LESS 1 OR id GREATER 65535)
            message(FATAL_ERROR "lumo_embed_resources: '${id}' is not a resource id (1 to 65535)")
        endif()
        math(EXPR id "${id}") # one spelling per number: 007 is 7
        if(id IN_LIST ids)
            message(FATAL_ERROR "lumo_embed_resources: id ${id} is given twice")
        endif()
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                   NORMALIZE OUTPUT_VARIABLE path)
        if(path MATCHES "[\"\\\\\n]")
            message(FATAL_ERROR "lumo_embed_resources: the path '${path}' has a quote, a "
                                "backslash or a line break, which the assembler cannot take")
        endif()
        list(APPEND ids ${id})
        list(APPEND files "${path}")
        set(symbol "lumo_resource_${prefix}_${id}")
        string(APPEND assembly
               "    \".balign 16\\n\"\n"
               "    \"${symbol}_begin:\\n\"\n"
               "    \".incbin \\\"${path}\\\"\\n\"\n"
               "    \"${symbol}_end:\\n\"\n")
        string(APPEND declarations
               "extern \"C\" const std::uint8_t ${symbol}_begin[];\n"
               "extern \"C\" const std::uint8_t ${symbol}_end[];\n")
        set(digest "nullptr")
        if(expanded)
            cmake_path(ABSOLUTE_PATH expanded BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                       NORMALIZE OUTPUT_VARIABLE expanded)
            set(initializer "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_resource_${id}.sha256.inc")
            if(initializer MATCHES "[\"\\\\\n]")
                message(FATAL_ERROR "lumo_embed_resources: the path '${initializer}' has a "
                                    "quote, a backslash or a line break")
            endif()
            add_custom_command(OUTPUT "${initializer}"
                COMMAND ${CMAKE_COMMAND} -DINPUT=${expanded} -DOUTPUT=${initializer}
                        -P ${digest_script}
                DEPENDS "${expanded}" ${digest_script}
                COMMENT "Recording the SHA-256 digest of resource ${id} for ${ARG_TARGET}")
            list(APPEND files "${initializer}")
            set(digest "kSha256_${id}")
            string(APPEND digests
                   "const std::uint8_t ${digest}[32] = {\n#include \"${initializer}\"\n};\n")
        endif()
        string(APPEND entries "    {${id}, ${symbol}_begin, ${symbol}_end, ${digest}},\n")
    endwhile()
    list(LENGTH ids pairs)

    set(source "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_resources.cpp")
    set(content "// Generated by lumo_embed_resources for ${ARG_TARGET}: do not edit.
#include \"Resources.h\"

#include <cstdint>

// The files' bytes, in the read-only data of this object. The labels stay local to it.
asm(\".pushsection .rodata\\n\"
${assembly}    \".popsection\\n\");

${declarations}
namespace
{

${digests}
const LinkedResource kEntries[] = {
${entries}};

} // namespace

const LinkedResourceTable g_LinkedResources = {kEntries, ${pairs}};
")
    # Written only when it changes, and taken as it is (an @ in a path stays an @).
    file(CONFIGURE OUTPUT "${source}" CONTENT "@content@" @ONLY)

    # The compiler cannot see the included files; name them, so that changing one rebuilds
    # the table and the custom commands that make them run first.
    set_source_files_properties("${source}" TARGET_DIRECTORY ${ARG_TARGET}
                                PROPERTIES OBJECT_DEPENDS "${files}")
    set_source_files_properties(${files} TARGET_DIRECTORY ${ARG_TARGET}
                                PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${ARG_TARGET} PRIVATE "${source}" ${files})
    target_link_libraries(${ARG_TARGET} PRIVATE lumo_platform)
    if(ARG_DEPENDS)
        add_dependencies(${ARG_TARGET} ${ARG_DEPENDS})
    endif()
    set_target_properties(${ARG_TARGET} PROPERTIES LUMO_EMBEDDED_RESOURCES ON)
endfunction()
