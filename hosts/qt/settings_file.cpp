/*
 * Saves a property bag as a flat JSON object of names to numbers, and loads such a file into a
 * bag. Both functions stop at the first failure, return false and put the reason in error, which
 * they leave alone on success. Writing converts all entries before it opens the file; reading
 * hands them to the bag one by one, so a failure midway leaves the earlier ones already passed on.
 */
#include "hosts/qt/settings_file.h"

#include "framework/com/runtime.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace vandrel::qt {

using namespace vandrel::com;

namespace {

// The length comes from the view, so the text need not end in a zero.
QString FromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}

bool WriteSettingsFile(const QString& path, const MemoryPropertyBag& bag, QString& error)
{
    QJsonObject entries;
    for (const auto& [name, value] : bag.Entries()) {
        Variant number;
        // The variant's type is not kept in the file; ReadSettingsFile() chooses one again from
        // the number.
        if (FAILED(VariantChangeType(&number, &value, 0, VT_R8))) {
            error = QStringLiteral("the setting %1 is not a number").arg(FromUtf16(name));
            return false;
        }
        entries.insert(FromUtf16(name), number.dblVal);
    }
    // Written beside the old file and renamed over it: a failed save leaves
    // the old settings whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The result needs no test here: QSaveFile remembers a failed write, and commit() then fails.
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ReadSettingsFile(const QString& path, IPropertyBag& bag, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > MaxSettingsFileBytes) {
        error = QStringLiteral("%1 is too large for a settings file").arg(path);
        return false;
    }
    // The size reported above can be wrong for a special or growing file, so the read is bounded
    // too; the one extra byte tells a file over the limit from one that just fits.
    QByteArray text = file.read(MaxSettingsFileBytes + 1);
    if (text.size() > MaxSettingsFileBytes) {
        error = QStringLiteral("%1 is too large for a settings file").arg(path);
        return false;
    }
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 is not JSON: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("%1 is not a JSON object of setting names to numbers").arg(path);
        return false;
    }
    const QJsonObject entries = document.object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        Variant value;
        if (it->isBool()) {
            value = Variant::Boolean(it->toBool());
        } else if (it->isDouble()) {
            double number = it->toDouble();
            // The range is tested before the cast, which would be undefined outside it. 3.0
            // becomes the Long 3, while 0.5 and 1e300 stay Double.
            bool whole = std::trunc(number) == number && number >= std::numeric_limits<LONG>::min()
                && number <= std::numeric_limits<LONG>::max();
            value = whole ? Variant::Long(static_cast<LONG>(number)) : Variant::Double(number);
        } else {
            error = QStringLiteral("the setting %1 in %2 is not a number").arg(it.key(), path);
            return false;
        }
        // A named string keeps the characters behind c_str() alive during the call.
        std::u16string name = it.key().toStdU16String();
        if (FAILED(bag.Write(name.c_str(), &value))) {
            error = QStringLiteral("cannot keep the setting %1").arg(it.key());
            return false;
        }
    }
    return true;
}

}
