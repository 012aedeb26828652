// Watching the simulator folder (inotify): a socket that appears there and answers discovery's
// probe as a unit of the watched class has arrived; its socket file removed, it has left. A
// socket that appears before its simulator listens on it (the moment between bind and listen)
// or that is slow to answer is asked again for a short while. Only a socket that
// CheckUnitSocket takes is ever connected to; one it refuses gives a Problem event, once.
//
// The folder is made (mode 0700) when it does not exist, and checked as SimFolder.h says when
// the watch starts, whenever it changes and before every connection. A folder that is refused
// (made public, replaced by a link) gives a Problem event; its units have left, and it is
// looked at once a second until it is sound again, when it is taken up anew. When the folder
// itself is removed, its units have left and the watch starts over on a new one. Without an
// inotify watch (none left to be had) the folder is listed once a second instead, with a
// Problem event that says so; when the watch's queue overflows, the folder is listed again.
#pragma once

#include "SimTransport.h"
#include "UnitWatch.h"

#include <memory>

std::unique_ptr<IUnitWatch> CreateSimFolderWatch(const SimTransportOptions& options,
                                                 const InterfaceGuid& guid, UnitEventSink sink);
