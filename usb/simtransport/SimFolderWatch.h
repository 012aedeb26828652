// Watching the simulator folder (inotify): a socket that appears there and answers discovery's
// probe as a unit of the watched class has arrived; its socket file removed, it has left. A
// socket that appears before its simulator listens on it (the moment between bind and listen)
// or that is slow to answer is asked again for a short while.
//
// The folder is made (mode 0700) when it does not exist, and checked as SimFolder.h says; a
// folder that is refused, or that cannot be watched, gives a Problem event and nothing else.
// When the folder itself is removed, its units have left and the watch starts over on a new one.
#pragma once

#include "SimTransport.h"
#include "UnitWatch.h"

#include <memory>

std::unique_ptr<IUnitWatch> CreateSimFolderWatch(const SimTransportOptions& options,
                                                 const InterfaceGuid& guid, UnitEventSink sink);
