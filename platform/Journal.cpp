#include "Journal.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

bool IsJournalStream(int fd, const char* journalStream)
{
    if (journalStream == nullptr)
    {
        return false;
    }
    uintmax_t device = 0;
    uintmax_t inode = 0;
    char rest = 0;
    if (std::sscanf(journalStream, "%ju:%ju%c", &device, &inode, &rest) != 2)
    {
        return false;
    }
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && static_cast<uintmax_t>(info.st_dev) == device &&
           static_cast<uintmax_t>(info.st_ino) == inode;
}

bool OutputGoesToJournal()
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    return IsJournalStream(1, stream) || IsJournalStream(2, stream);
}

bool SendJournalEntry(JournalPriority priority, const std::string& message,
                      const std::vector<JournalField>& fields)
{
    std::vector<std::string> items;
    items.reserve(fields.size() + 3);
    items.push_back("MESSAGE=" + message);
    items.push_back("PRIORITY=" + std::to_string(static_cast<int>(priority)));
    items.push_back("SYSLOG_IDENTIFIER=lumo-update");
    for (const auto& [name, value] : fields)
    {
        items.push_back(name + "=" + value);
    }
    std::vector<iovec> vectors;
    vectors.reserve(items.size());
    for (std::string& item : items)
    {
        vectors.push_back({item.data(), item.size()});
    }
    return sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size())) >= 0;
}
