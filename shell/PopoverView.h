#pragma once

// The view the panel hosts: the popover's root view (views/PopoverRootView).

class QWidget;

namespace velmora {

QWidget* createPopoverView();

}  // namespace velmora
