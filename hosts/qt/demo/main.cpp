// vandrel-demo: the equalizer control in a window, with every property in a
// panel beside it and a log of what the control reports.
//
//   vandrel-demo [--class NAME] [--audio FILE] [--dark] [--screenshot FILE.png] [PRESET.json]
//
// --audio opens an audio file as File > Open audio... does.
//
// --dark shows the window in Qt's Fusion style with a dark palette, as a
// dark desktop theme would, wherever the demo runs.
//
// --screenshot shows the window, writes it as an image and exits: 0 when the
// control was created and the image written, 1 otherwise.

#include "framework/atomic_file.h"
#include "hosts/qt/demo/demo_window.h"
#include "hosts/qt/vandrel_widget.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The image in the format its name's suffix says, written whole or not at
// all like every file the product writes.
bool WriteImage(const QPixmap& image, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!buffer.open(QIODevice::WriteOnly) || format.isEmpty() || !image.save(&buffer, format.constData()))
        return false;
    return !vandrel::framework::WriteFileAtomically(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// The command line, parsed the same way with or without a display, so that
// --help works where no window can open.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption className { QStringLiteral("class"), QStringLiteral("The control class: a ProgID or a braced class id."),
        QStringLiteral("NAME"), QString::fromLatin1(VandrelWidget::DefaultClassName) };
    QCommandLineOption screenshot { QStringLiteral("screenshot"), QStringLiteral("Write the window to FILE and exit."),
        QStringLiteral("FILE") };
    QCommandLineOption audio { QStringLiteral("audio"), QStringLiteral("Show the spectrum of an audio file behind the curve."),
        QStringLiteral("FILE") };
    QCommandLineOption dark { QStringLiteral("dark"), QStringLiteral("Use the Fusion style with a dark palette.") };

    Options()
    {
        parser.setApplicationDescription(QStringLiteral("The Vandrel equalizer control with its properties and events."));
        parser.addHelpOption();
        parser.addOption(className);
        parser.addOption(screenshot);
        parser.addOption(audio);
        parser.addOption(dark);
        parser.addPositionalArgument(QStringLiteral("preset"), QStringLiteral("A preset or settings file to open (JSON)."), QStringLiteral("[PRESET.json]"));
    }
};

// A dark palette as dark desktop themes make them: light text on dark
// grey, a blue highlight.
QPalette DarkPalette()
{
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(127, 127, 127);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(90, 160, 255));
    palette.setColor(QPalette::Highlight, QColor(45, 110, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(160));
    palette.setColor(QPalette::Midlight, window.lighter(130));
    palette.setColor(QPalette::Dark, window.darker(160));
    palette.setColor(QPalette::Mid, window.darker(130));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::PlaceholderText, disabled);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--")  // what follows are file names
            return false;
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all")
            return true;
    }
    return false;
}

bool HasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform chosen by hand (offscreen, vnc ...) needs no display server.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails (EFBIG) and is reported,
    // instead of ending the process with the script or the session in it.
    std::signal(SIGXFSZ, SIG_IGN);
    if (AsksForHelp(argc, argv)) {
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vandrel-demo"));
        Options options;
        options.parser.process(application);  // prints the help and exits
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
            "vandrel-demo: no display ($DISPLAY and $WAYLAND_DISPLAY are empty).\n"
            "Run it in a graphical session, or write the window to a file with\n"
            "  QT_QPA_PLATFORM=offscreen vandrel-demo --screenshot demo.png\n");
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vandrel-demo"));
    // Where QSettings keeps the recent files.
    QApplication::setOrganizationName(QStringLiteral("Vandrel"));

    Options options;
    options.parser.process(application);
    const QCommandLineParser& parser = options.parser;
    if (parser.isSet(options.dark)) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(DarkPalette());
    }

    DemoWindow window(parser.value(options.className));
    if (!parser.positionalArguments().isEmpty())
        window.openSettings(parser.positionalArguments().constFirst());
    if (parser.isSet(options.audio))
        window.openAudio(parser.value(options.audio));
    window.show();

    if (parser.isSet(options.screenshot)) {
        QTimer::singleShot(300, &window, [&] {
            bool written = WriteImage(window.grab(), parser.value(options.screenshot));
            application.exit(written && window.control().isLoaded() ? 0 : 1);
        });
    }
    return application.exec();
}
