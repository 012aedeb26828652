// Entries of their own in the systemd journal, beside the plain lines a service's output becomes
// there: what journalctl filters on (priority, fields) for one event.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The journal's priorities (syslog's levels) that entries here use.
enum class JournalPriority
{
    Error = 3,
    Warning = 4,
    Info = 6,
};

// True when fd is the stream systemd connected to the journal: journalStream is the value of
// JOURNAL_STREAM ("DEVICE:INODE", decimal), which must name fd's own file.
bool IsJournalStream(int fd, const char* journalStream);

// True when standard output or standard error is the journal (JOURNAL_STREAM names either).
bool OutputGoesToJournal();

// One field of an entry: its name (upper-case letters, digits, '_') and its value, any bytes.
using JournalField = std::pair<std::string, std::string>;

// Sends one entry with MESSAGE, PRIORITY, SYSLOG_IDENTIFIER "lumo-update" and fields, through
// libsystemd (sd_journal_sendv). False when the journal did not take it.
bool SendJournalEntry(JournalPriority priority, const std::string& message,
                      const std::vector<JournalField>& fields);
