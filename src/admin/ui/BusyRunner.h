#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// Runs a reader command off the main thread while the screen's window takes no input, then hands
// its answer back on the main thread, and only while the screen still exists.
namespace BusyRunner {

void run(QWidget *screen, std::function<bool()> command, std::function<void(bool ok)> done);
// True while a command started here runs (tests wait on it).
bool isBusy();

} // namespace BusyRunner
