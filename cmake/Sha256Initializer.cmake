# cmake -DINPUT=file -DOUTPUT=file -P Sha256Initializer.cmake
#
# Writes the SHA-256 digest of INPUT to OUTPUT as the 32 bytes of a C++ array initializer
# ("0x6a, 0x09, ..."), for lumo_embed_resources' table.
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "Sha256Initializer: INPUT and OUTPUT are needed")
endif()
file(SHA256 "${INPUT}" digest)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${digest}")
string(STRIP "${bytes}" bytes)
file(WRITE "${OUTPUT}" "${bytes}\n")
