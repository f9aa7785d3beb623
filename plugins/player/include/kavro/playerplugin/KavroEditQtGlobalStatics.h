// KavroEditQtGlobalStatics: the page object "KavroEditGlobalStatics". It
// acquires the engine's class-level resources once per process (renderer
// statics, the retiming kit from the running program's folder, the telemetry
// overlay engine from the application's "telemetrydata" folder) and prepares
// the overlay engine's folder under the application data.
//
// Ownership: the statics are process-wide; the destructor releases the
// visual renderer's. Threading: GUI thread.
#pragma once

#include "kavro/pluginshell/KavroJSInteropQt.h"

class KavroEditQtGlobalStatics : public KavroJSInteropQt {
    Q_OBJECT
public:
    explicit KavroEditQtGlobalStatics(QWebFrame* frame);
    ~KavroEditQtGlobalStatics() override;

public slots:
    bool StaticsAcquired();
    // pipeline: the visual renderer's pipeline affinity (1 CPU, 3 automatic).
    // Returns: true when this call acquired everything; false when already
    // acquired or a step failed (a later call runs every step again).
    bool AcquireStatics(int pipeline);
    // Copies the overlay engine's templates, data types and profile from the
    // install folder into the application data, once per process.
    // Returns: true after a set-up that succeeded (or without an install
    // folder); false when a folder cannot be made (a later call tries again).
    bool SetupTelemetry();

private:
    bool acquired_ = false;
};
