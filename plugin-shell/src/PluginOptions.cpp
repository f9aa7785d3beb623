#include "kavro/pluginshell/PluginOptions.h"

#include <cstring>

QString ResourceRootFromArguments(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (std::strcmp(argv[i], option) != 0)
            continue;
        if (i + 1 < argc && argv[i + 1])
            return QString::fromUtf8(argv[i + 1]);
        break;
    }
    return QStringLiteral(":/");
}
