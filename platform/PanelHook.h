#pragma once

// The popover's one direct call into the shell: the request to hide the panel.
// The shell registers its AppDelegate as the application's delegate object; the
// popover asks through requestHidePanel(), which does nothing when no delegate is
// registered or the registered object is not an AppDelegate. Hiding posts no
// notification and leaves the panel's frame and content as they are.

#include <QObject>

namespace velmora::application {

// The application's delegate object (held weakly; nullptr clears it).
void setDelegate(QObject* delegate);
QObject* delegate();

// Calls AppDelegate::hidePanel() on the application's delegate, when it is one.
// Main thread only. Returns true when the request reached an AppDelegate.
bool requestHidePanel();

}  // namespace velmora::application
