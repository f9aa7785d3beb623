// The entry page of a plug-in as its view loads it, shared by the web-kit and
// the web-engine views: read from the plug-in's own root and with every
// reference that begins with a registered resource key and a colon rewritten
// to that key's root.
//
// Threading: no shared state.
#pragma once

#include <QtCore/QString>

#include <map>

// The built-in resources' root as the host passes it to loadUi.
inline const QString kBuiltInRoot = QStringLiteral("qrc:");

// The base address of an entry page: "qrc:" followed by its path.
QString EntryPageBase(const QString& entry);

// The encoded file URL of a folder root, as references are rewritten to.
QString FolderRootUrl(const QString& folder);

// Reads the entry page (entry: its path, beginning with "/") from the root
// that roots holds for key (the built-in resources for "qrc:" or no entry)
// and rewrites, for every root in key order, each "<key>:" to "qrc:" or to
// the folder's file URL, logging each mapping at debug level. Returns: the
// text, empty when the page cannot be read.
QString ReadEntryPage(const QString& entry, const QString& key, const std::map<QString, QString>& roots);
