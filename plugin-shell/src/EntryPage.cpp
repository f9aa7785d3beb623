#include "kavro/pluginshell/EntryPage.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QUrl>

QString EntryPageBase(const QString& entry) {
    return kBuiltInRoot + entry;
}

QString FolderRootUrl(const QString& folder) {
    // Encoded, so that a folder holding "#", "%", "?" or blanks still names
    // itself inside a reference instead of ending it early.
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

QString ReadEntryPage(const QString& entry, const QString& key, const std::map<QString, QString>& roots) {
    QString root = QStringLiteral(":");
    const auto own = roots.find(key);
    if (own != roots.end() && own->second != kBuiltInRoot)
        root = own->second;

    QFile file(root + entry);
    QString text;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        text = QString::fromUtf8(file.readAll());

    for (const auto& [rootKey, value] : roots) {
        const QString pattern = rootKey + QLatin1Char(':');
        const QString replacement = value == kBuiltInRoot ? value : FolderRootUrl(value);
        qDebug().noquote() << "    mapping" << pattern << "to" << replacement;
        text.replace(pattern, replacement, Qt::CaseSensitive);
    }
    return text;
}
