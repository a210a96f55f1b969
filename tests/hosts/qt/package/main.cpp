// An application of the installed package: the widget with the control in
// it, one property written and read back through the control.

#include "hosts/qt/vandrel_widget.h"

#include <vandrel/Vandrel.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    VandrelWidget widget;
    if (!widget.isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(widget.errorString()));
        return 1;
    }
    widget.setEQ_Number(9);
    widget.show();
    bool drawn = !widget.grab().isNull() && widget.renderedFrames() > 0;
    return widget.EQ_Number() == 9 && drawn && vandrel::Dispid::EQ_Number == 0x68030018 ? 0 : 1;
}
