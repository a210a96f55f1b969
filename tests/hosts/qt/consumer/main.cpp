// The README's example as an application: the widget finds the control,
// takes the band it is given and draws it. Exits 1 with the widget's
// error when the control cannot be created.

#include "hosts/qt/vandrel_widget.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    VandrelWidget graph;
    if (!graph.isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.errorString()));
        return 1;
    }
    int errors = 0;
    QObject::connect(&graph, &VandrelWidget::controlError, &graph, [&](int number, const QString& text) {
        std::fprintf(stderr, "control error %d: %s\n", number, qPrintable(text));
        ++errors;
    });
    graph.setEQ_Number(6);
    graph.setEQ_Index(2);
    graph.setEQ_F(1000);
    graph.setEQ_Q(2);
    graph.setEQ_dB(6);
    graph.resize(graph.sizeHint());
    graph.show();
    bool drawn = !graph.grab().isNull() && graph.renderedFrames() > 0;
    bool kept = graph.EQ_Number() == 6 && graph.EQ_F() == 1000.0f && graph.EQ_dB() == 6.0f;
    return drawn && kept && errors == 0 ? 0 : 1;
}
