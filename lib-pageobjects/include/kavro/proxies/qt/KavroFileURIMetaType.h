// Makes a shared file location (KavroFileURIRef) a Qt meta type, so page
// objects can take it in slots and give it out in properties.
#pragma once

#include <QtCore/QMetaType>

#include "kavro/fileutils/KavroFileURIObj.h"

Q_DECLARE_METATYPE(KavroFileURIRef)
