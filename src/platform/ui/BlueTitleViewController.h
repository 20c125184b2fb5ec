#pragma once

#include "platform/ui/ViewController.h"

// The base of the chooser levels, the rich-text viewer and the media screens; it adds nothing of its
// own, so those screens share one place to change what they have in common.
class BlueTitleViewController : public ViewController
{
public:
    using ViewController::ViewController;
};
