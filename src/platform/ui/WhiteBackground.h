#pragma once

class QWidget;

// Fills `view`'s background with white, whatever the desktop's colours are.
void setWhiteBackground(QWidget *view);
