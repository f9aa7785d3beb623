// KavroEditQtAudiblizer: the page object "KavroEditAudibilizer", the engine's
// audio output through OpenAL, with its volume. The page hands it to the
// player facade (SetAudiblizer).
//
// Ownership: owns the engine audio output (made by InitWithOpenAL). A player
// facade holding the output is remembered; before the output is destroyed
// (NullifyObject, the destructor) the facade takes it out of its engine.
// Threading: GUI thread; each slot holds the mutex for its whole run. The
// engine's audio threads use the output while a player holds it.
#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <mutex>

#include "kavro/pluginshell/KavroJSInteropQt.h"

class KavroEditQtPlayer;
class SXMediaPlayerAudiblizerOpenAL;

class KavroEditQtAudiblizer : public KavroJSInteropQt {
    Q_OBJECT
public:
    explicit KavroEditQtAudiblizer(QWebFrame* frame);
    ~KavroEditQtAudiblizer() override;

    // The engine audio output; null until InitWithOpenAL succeeded.
    SXMediaPlayerAudiblizerOpenAL* engineAudiblizer();
    // The facade whose engine holds the output, or null.
    void setHolder(KavroEditQtPlayer* holder);

public slots:
    // Returns: 0; 8 when an output exists already; 6 when OpenAL cannot
    // open its device.
    int InitWithOpenAL();
    // Takes the output out of the player holding it, then destroys it.
    // Returns: 0.
    int NullifyObject();
    // Returns: the output's code; 1 without an output.
    int SetNormalizedVolume(double value);
    // Returns: the volume; 0.0 without an output.
    double GetNormalizedVolume();
    // Stores it. Returns: 0.
    int VerboseErrors(bool b);

private:
    void DestroyOutputLocked();

    std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> audiblizer_;  // guarded by mutex_
    std::mutex mutex_;
    bool verbose_ = false;
    QPointer<KavroEditQtPlayer> holder_;
};
