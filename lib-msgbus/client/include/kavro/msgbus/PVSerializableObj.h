// Base of every object that travels on the bus as JSON text.
#pragma once

#include <string>

namespace PVMessageBus {

class PVSerializableObj {
public:
    PVSerializableObj() = default;
    virtual ~PVSerializableObj() = default;

    // The formatted JSON text of the object (tabs and line breaks); empty when
    // printing fails.
    virtual std::string SerializeAsString();
    // True when the text is a JSON object and DeserializeFields accepted it.
    virtual bool DeserializeString(const std::string& text);
    // The same for a text already parsed (a cJSON*), which it only reads.
    bool DeserializeTree(const void* jsonTree);

    // Write the members into / read them from a JSON object (a cJSON*).
    virtual void SerializeFields(void* jsonObject);
    virtual bool DeserializeFields(void* jsonObject);

protected:
    // The formatted text of a JSON tree (a cJSON*), which it deletes; empty
    // for a null tree or when printing fails.
    static std::string printAndDelete(void* jsonTree);
};

}  // namespace PVMessageBus
