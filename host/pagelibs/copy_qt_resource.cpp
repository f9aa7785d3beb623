// Copies a file out of a Qt library's built-in resources: loading the
// library registers them.
//   copy_qt_resource LIBRARY RESOURCE OUTPUT
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLibrary>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY RESOURCE OUTPUT\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QLibrary library(QString::fromLocal8Bit(argv[1]));
    if (!library.load()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], library.errorString().toLocal8Bit().constData());
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[2]));
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", argv[2], argv[3]);
        return 1;
    }
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size() ? 0 : 1;
}
