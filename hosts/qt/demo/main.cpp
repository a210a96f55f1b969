// vandrel-demo: the equalizer control in a window, with every property in a
// panel beside it and a log of what the control reports.
//
//   vandrel-demo [--class NAME] [--audio FILE] [--screenshot FILE.png] [PRESET.json]
//
// --audio opens an audio file as File > Open audio... does.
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
#include <QTimer>
#include <csignal>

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

}

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails (EFBIG) and is reported,
    // instead of ending the process with the script or the session in it.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vandrel-demo"));
    // Where QSettings keeps the recent files.
    QApplication::setOrganizationName(QStringLiteral("Vandrel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Vandrel equalizer control with its properties and events."));
    parser.addHelpOption();
    QCommandLineOption className(QStringLiteral("class"), QStringLiteral("The control class: a ProgID or a braced class id."),
        QStringLiteral("NAME"), QString::fromLatin1(VandrelWidget::DefaultClassName));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Write the window to FILE and exit."),
        QStringLiteral("FILE"));
    QCommandLineOption audio(QStringLiteral("audio"), QStringLiteral("Show the spectrum of an audio file behind the curve."),
        QStringLiteral("FILE"));
    parser.addOption(className);
    parser.addOption(screenshot);
    parser.addOption(audio);
    parser.addPositionalArgument(QStringLiteral("preset"), QStringLiteral("A preset or settings file to open (JSON)."), QStringLiteral("[PRESET.json]"));
    parser.process(application);

    DemoWindow window(parser.value(className));
    if (!parser.positionalArguments().isEmpty())
        window.openSettings(parser.positionalArguments().constFirst());
    if (parser.isSet(audio))
        window.openAudio(parser.value(audio));
    window.show();

    if (parser.isSet(screenshot)) {
        QTimer::singleShot(300, &window, [&] {
            bool written = WriteImage(window.grab(), parser.value(screenshot));
            application.exit(written && window.control().isLoaded() ? 0 : 1);
        });
    }
    return application.exec();
}
