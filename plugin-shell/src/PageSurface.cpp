#include "kavro/pluginshell/PageSurface.h"

#include <dlfcn.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtWebKitWidgets/QWebFrame>

#include <cstring>

#include "kavro/pluginshell/KavroJSInteropQt.h"

namespace pluginshell {

namespace {

// The temporary window names of the raw object and the helper, the kit's
// name and the kit's secret, with random parts of this process: a page
// script can neither lie in wait under a name (with a setter that would
// catch the raw object) should an object be added while the page's own
// scripts run, nor use the kit.
enum class Token { kRawName, kHelperName, kKitName, kSecret };
const QString& token(Token which) {
    static const auto random = [] { return QString::number(QRandomGenerator::system()->generate64(), 16); };
    static const QString values[] = {QStringLiteral("__kavroWindowObject") + random(),
                                     QStringLiteral("__kavroWindowSurface") + random(),
                                     QStringLiteral("__kavroWindowKit") + random(), random() + random()};
    return values[static_cast<int>(which)];
}

// Whether the class comes from one of Qt's own libraries: its meta-object
// lies in a shared object named libQt5*.
bool isQtClass(const QMetaObject* meta) {
    Dl_info info;
    if (dladdr(static_cast<const void*>(meta), &info) == 0 || !info.dli_fname)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* file = slash ? slash + 1 : info.dli_fname;
    return std::strncmp(file, "libQt5", 6) == 0;
}

bool endsTheSurface(const QMetaObject* meta) {
    return meta == &KavroJSInteropQt::staticMetaObject || isQtClass(meta);
}

// Gives the page the surface of the objects its members return, without
// ever handing it the objects themselves.
class SurfaceHelper : public QObject {
    Q_OBJECT
public slots:
    QVariantMap surfaceOf(QObject* object) { return object ? PageSurfaceMap(object->metaObject()) : QVariantMap(); }
};

SurfaceHelper* helper() {
    static SurfaceHelper* instance = new SurfaceHelper();  // lives to the end: pages of any view use it
    return instance;
}

// Runs in the frame right after the raw object and the helper were added
// under their temporary names: takes both off the window and puts the
// frozen surface object in the object's place. The first run in a document
// (before the page's own scripts) makes the document's kit: a function
// under an unlisted name that answers only to this process's secret, and
// that keeps the built-ins it needs and every surface object with its
// native object, so that a surface object the page passes back to a slot
// arrives as the native object. A signal that hands the page native
// objects (QObject* arguments) is a frozen function over the bridge's
// signal: calling it emits the signal, and its connect and disconnect take
// the bridge's forms (a function; an object and a function or the name of
// one) and hand the page's handlers those arguments behind their surfaces,
// as slot results reach the page; an error a handler throws is thrown again
// from a timer, outside the bridge's delivery (which an error leaving a
// handler crashes). Other signals are the bridge's own. A name the kit has
// already put on the window stays as it is. Nothing the page may replace
// later (array and string methods, prototype setters, the error
// constructors) is used on the way.
const char* const kInstallScript = R"JS(
(function (name, surface, rawName, helperName, kitName, secret) {
  var raw = window[rawName], helper = window[helperName];
  delete window[rawName];
  delete window[helperName];
  var kit = window[kitName];
  if (!kit) {
    kit = (function (helper) {
      var define = Object.defineProperty, freeze = Object.freeze, create = Object.create;
      var apply = Function.prototype.call.bind(Function.prototype.apply);
      var NotAFunction = TypeError, later = window.setTimeout;
      // Pairs kept in two index tables: a wrapper and its native object, a
      // bridge signal and its page form, a window name and its native object.
      function table() { return {keys: create(null), values: create(null), count: 0}; }
      function lookup(t, key) {
        for (var i = 0; i < t.count; ++i)
          if (t.keys[i] === key) return t.values[i];
        return undefined;
      }
      function keep(t, key, value) {
        define(t.keys, t.count, {value: key});
        define(t.values, t.count, {value: value});
        ++t.count;
        return value;
      }
      var wrappers = table(), signals = table(), installed = table();
      function set(object, key, value) { define(object, key, {value: value, enumerable: true}); }
      function unwrap(value) {
        var target = lookup(wrappers, value);
        return target === undefined ? value : target;
      }
      function wrapResult(value) {
        if (value === null || (typeof value !== "object" && typeof value !== "function")) return value;
        for (var i = 0; i < wrappers.count; ++i)
          if (wrappers.values[i] === value) return wrappers.keys[i];  // an object the page has already
        var inner;
        try { inner = helper.surfaceOf(value); } catch (e) { return value; }  // not a native object
        return inner && inner.methods ? wrap(value, inner) : value;
      }
      // The arguments as a list of its own, each passed through convert.
      function listOf(args, convert) {
        var list = [];
        for (var i = 0; i < args.length; ++i) set(list, i, convert(args[i]));
        return list;
      }
      function caller(target, key) {
        return function () { return wrapResult(apply(target[key], target, listOf(arguments, unwrap))); };
      }
      function property(out, target, key) {
        define(out, key, {enumerable: true,
                          get: function () { return wrapResult(target[key]); },
                          set: function (value) { target[key] = unwrap(value); }});
      }
      // objectArguments: the indices of the signal's QObject* arguments.
      function signalOf(bridge, objectArguments) {
        if (bridge === null || (typeof bridge !== "object" && typeof bridge !== "function")) return bridge;
        var known = lookup(signals, bridge);
        if (known !== undefined) return known;
        var connect = bridge.connect, disconnect = bridge.disconnect;
        var handlers = table();  // key: the receiver's table of its functions' handlers
        // The handler that runs fn for receiver with the arguments behind
        // their surfaces; made once per receiver and function.
        function handlerOf(receiver, fn, make) {
          var byFunction = lookup(handlers, receiver);
          if (byFunction === undefined) {
            if (!make) return undefined;
            byFunction = keep(handlers, receiver, table());
          }
          var handler = lookup(byFunction, fn);
          if (handler === undefined && make)
            handler = keep(byFunction, fn, function () {
              var args = [];
              for (var i = 0; i < arguments.length; ++i) {
                var native = false;
                for (var j = 0; objectArguments && j < objectArguments.length; ++j) native = native || objectArguments[j] === i;
                set(args, i, native ? wrapResult(arguments[i]) : arguments[i]);
              }
              try {
                apply(fn, receiver, args);
              } catch (e) {
                // An error leaving a handler would take the bridge down with
                // it: it is reported from a timer of its own instead.
                apply(later, window, [function () { throw e; }, 0]);
              }
            });
          return handler;
        }
        function link(native, make, args) {
          var receiver = null, fn = args[0];
          if (args.length >= 2) {
            receiver = args[0];
            fn = typeof args[1] === "string" && receiver !== null && receiver !== undefined ? receiver[args[1]] : args[1];
          }
          if (typeof fn !== "function") throw new NotAFunction("the signal's target is not a function");
          var handler = handlerOf(receiver, fn, make);
          // A function never connected: the bridge's own answer.
          return apply(native, bridge, handler === undefined ? listOf(args, unwrap) : [handler]);
        }
        var out = function () { return apply(bridge, null, listOf(arguments, unwrap)); };
        set(out, "connect", function () { return link(connect, true, arguments); });
        set(out, "disconnect", function () { return link(disconnect, false, arguments); });
        return keep(signals, bridge, freeze(out));
      }
      function wrap(target, surface) {
        var out = {}, i;
        for (i = 0; i < surface.methods.length; ++i) set(out, surface.methods[i], caller(target, surface.methods[i]));
        for (i = 0; i < surface.signals.length; ++i) {
          var key = surface.signals[i];
          var objects = surface.objectArguments[key];
          set(out, key, objects ? signalOf(target[key], objects) : target[key]);
        }
        for (i = 0; i < surface.properties.length; ++i) property(out, target, surface.properties[i]);
        freeze(out);
        keep(wrappers, out, target);
        return out;
      }
      return function (key, name, raw, surface) {
        if (key !== secret || lookup(installed, name) !== undefined) return;
        define(window, name, {value: wrap(raw, surface), enumerable: true});
        keep(installed, name, raw);
      };
    })(helper);
    Object.defineProperty(window, kitName, {value: kit});
  }
  if (raw) kit(secret, name, raw, surface);
})(%1, %2, "%3", "%4", "%5", "%6");
)JS";

}  // namespace

PageSurface PageSurfaceOf(const QMetaObject* meta) {
    PageSurface surface;
    for (const QMetaObject* m = meta; m && !endsTheSurface(m); m = m->superClass()) {
        for (int i = m->methodOffset(); i < m->methodCount(); ++i) {
            const QMetaMethod method = m->method(i);
            const QString signature = QString::fromLatin1(method.methodSignature());
            if (method.methodType() == QMetaMethod::Signal)
                surface.signalList.append(signature);
            else if (method.methodType() != QMetaMethod::Constructor && method.access() == QMetaMethod::Public)
                surface.methods.append(signature);
        }
        for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
            const QMetaProperty property = m->property(i);
            if (property.isReadable() && property.isScriptable())
                surface.properties.append(QString::fromLatin1(property.name()));
        }
    }
    return surface;
}

QVariantMap PageSurfaceMap(const QMetaObject* meta) {
    const PageSurface surface = PageSurfaceOf(meta);
    // Each member under its signature and under its plain name (the first
    // of that name), as the bridge knows it.
    QSet<QString> seen;
    const auto keysOf = [&seen](const QStringList& signatures) {
        QStringList keys;
        for (const QString& signature : signatures) {
            for (const QString& key : {signature, signature.left(signature.indexOf(QLatin1Char('(')))}) {
                if (!seen.contains(key)) {
                    seen.insert(key);
                    keys.append(key);
                }
            }
        }
        return keys;
    };
    const QStringList methods = keysOf(surface.methods);
    const QStringList signalKeys = keysOf(surface.signalList);
    // The positions of each signal's QObject* arguments, which reach the
    // page's handlers behind their surfaces.
    QVariantMap objectArguments;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString signature = QString::fromLatin1(method.methodSignature());
        if (method.methodType() != QMetaMethod::Signal || !surface.signalList.contains(signature))
            continue;
        QVariantList positions;
        for (int p = 0; p < method.parameterCount(); ++p) {
            if (QMetaType::typeFlags(method.parameterType(p)) & QMetaType::PointerToQObject)
                positions.append(p);
        }
        if (positions.isEmpty())
            continue;
        for (const QString& key : {signature, signature.left(signature.indexOf(QLatin1Char('(')))}) {
            if (signalKeys.contains(key) && !objectArguments.contains(key))
                objectArguments.insert(key, positions);
        }
    }
    return {{QStringLiteral("methods"), methods},
            {QStringLiteral("signals"), signalKeys},
            {QStringLiteral("properties"), surface.properties},
            {QStringLiteral("objectArguments"), objectArguments}};
}

void AddWindowObject(QWebFrame* frame, const QString& name, QObject* object) {
    if (!frame || !object)
        return;
    frame->addToJavaScriptWindowObject(token(Token::kRawName), object, QWebFrame::QtOwnership);
    frame->addToJavaScriptWindowObject(token(Token::kHelperName), helper(), QWebFrame::QtOwnership);
    // The name as the single element of a JSON array, unwrapped: a quoted,
    // escaped script string.
    const QByteArray quotedName = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    const QString nameLiteral = QString::fromUtf8(quotedName.mid(1, quotedName.size() - 2));
    const QByteArray surface =
        QJsonDocument(QJsonObject::fromVariantMap(PageSurfaceMap(object->metaObject()))).toJson(QJsonDocument::Compact);
    frame->evaluateJavaScript(QString::fromLatin1(kInstallScript)
                                  .arg(nameLiteral, QString::fromUtf8(surface), token(Token::kRawName),
                                       token(Token::kHelperName), token(Token::kKitName), token(Token::kSecret)));
}

}  // namespace pluginshell

#include "PageSurface.moc"
