#pragma once

// VandrelAutomationWidget for assistive technology: the widget's accessible interface
// has one child for each visible band marker and edge marker, named ("Band
// 3", "High-pass") with its values as text ("1.00 kHz, +6.0 dB, Q 2.00,
// peak"). The widget raises focus events as the keyboard focus moves between
// them and value-change events on every edit.

#include <QAccessibleWidget>

class VandrelAutomationWidget;

namespace vandrel::qt {

// Installs the factory that gives every VandrelAutomationWidget its interface; once.
void InstallAccessibleFactory();

// Tells assistive technology that the focused item moved or that values changed.
void NotifyAccessibleFocus(VandrelAutomationWidget&);
void NotifyAccessibleValues(VandrelAutomationWidget&);

}
