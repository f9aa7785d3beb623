#include "kavro/msgbus/PVSerializableObj.h"

#include "kavro/json/cJSON.h"
#include "kavro/msgbus/SerializableObj.h"

#include <new>

namespace PVMessageBus {

namespace {

// The tree of a message is made, printed and dropped at once: its items come
// from one document's blocks rather than one allocation each. The build
// ends when the scope does, also when writing a member throws.
class DocumentBuild {
public:
    DocumentBuild() { cJSON_BeginBuild(&mBuild); }
    ~DocumentBuild() { end(); }
    DocumentBuild(const DocumentBuild&) = delete;
    DocumentBuild& operator=(const DocumentBuild&) = delete;

    void setRoot(cJSON* root) { mRoot = root; }
    void end() {
        if (!mEnded)
            cJSON_EndBuild(&mBuild, mRoot);
        mEnded = true;
    }

private:
    cJSON_Build mBuild;
    cJSON* mRoot = nullptr;
    bool mEnded = false;
};

// The largest print buffer a thread keeps between messages.
constexpr size_t kKeptPrintBuffer = size_t{8} << 20;

// The buffer of cJSON_PrintInto: a string that only grows.
char* growString(void* context, size_t size) {
    auto* text = static_cast<std::string*>(context);
    try {
        if (text->size() < size)
            text->resize(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &(*text)[0];
}

}  // namespace

std::string PVSerializableObj::SerializeAsString() {
    cJSON* root = nullptr;
    {
        DocumentBuild build;
        root = cJSON_CreateObject();
        if (!root)
            return std::string();
        build.setRoot(root);
        // The tree is printed below, before anything of this message can
        // change: its record lists print themselves in place.
        SerializableObj::InPlacePrinting inPlace(true);
        try {
            SerializeFields(root);
        } catch (...) {
            build.end();
            cJSON_Delete(root);
            throw;
        }
    }
    return printAndDelete(root);
}

std::string PVSerializableObj::printAndDelete(void* jsonTree) {
    cJSON* root = static_cast<cJSON*>(jsonTree);
    if (!root)
        return std::string();
    // Printed into a buffer the thread keeps, so that a long text (a media
    // list is megabytes) is not grown block by block on every message.
    thread_local std::string buffer;
    const size_t length = cJSON_PrintInto(root, 1, growString, &buffer);
    cJSON_Delete(root);
    std::string out(buffer.data(), length);
    if (buffer.size() > kKeptPrintBuffer)
        std::string().swap(buffer);
    return out;
}

bool PVSerializableObj::DeserializeString(const std::string& text) {
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return false;
    const bool ok = DeserializeTree(root);
    cJSON_Delete(root);
    return ok;
}

bool PVSerializableObj::DeserializeTree(const void* jsonTree) {
    const cJSON* root = static_cast<const cJSON*>(jsonTree);
    return root && (root->type & 0xFF) == cJSON_Object && DeserializeFields(const_cast<cJSON*>(root));
}

void PVSerializableObj::SerializeFields(void*) {}

bool PVSerializableObj::DeserializeFields(void*) {
    return true;
}

}  // namespace PVMessageBus
