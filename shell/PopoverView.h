#pragma once

// The view the panel hosts: the popover's root view. Until the full popover
// layout is in place this is a minimal view of it: a search field bound to the
// query and the list of result names.

class QWidget;

namespace velmora {

QWidget* createPopoverView();

}  // namespace velmora
