// The overlay engine's front door: started once per process with the
// overlay data folder. In this form it only records that it was started.
//
// Threading: any thread; the started flag is atomic.
#pragma once

namespace Kinetra {

class KinetraApi {
public:
    // Starts the engine on the data folder. Returns: 0; 1 for a null or
    // empty folder (the engine stays stopped and may be started later); 2
    // when it was started already.
    static int Initialize(const char* dataFolder, bool flag);
    static bool IsInitialized();
};

}  // namespace Kinetra
