// The URL builders and JSON member helpers of the cloud calls.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "kavro/merovia/pvsdk_merovia_api.h"

namespace {

// The bytes below 128 that travel as "%XX"; every byte of 128 or more does too.
bool mustEncode(unsigned char c) {
    return c >= 128 || (c != 0 && std::strchr("\n\r !\"#$%&'()*+,/:;<=>?@[]\\^`{}|", c) != nullptr);
}

// A copy of text in the library's memory. Returns: null without memory.
char* copyOf(const std::string& text) {
    char* out = static_cast<char*>(pvsdk_merovia_malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int formatUrl(char** url, const char* format, va_list args) {
    if (!url || !format)
        return PVSDK_ERR_MISSING_ARG;
    *url = nullptr;
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    if (length < 0) {
        va_end(again);
        return PVSDK_ERR_FAILED;
    }
    char* out = static_cast<char*>(pvsdk_merovia_malloc(static_cast<size_t>(length) + 1));
    if (!out) {
        va_end(again);
        return PVSDK_ERR_NO_MEMORY;
    }
    const int written = std::vsnprintf(out, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    if (written != length) {
        pvsdk_merovia_free(out);
        return PVSDK_ERR_FAILED;
    }
    *url = out;
    return PVSDK_OK;
}

// The member, or null for a missing one and a JSON null.
const cJSON* memberOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return item && (item->type & 0xFF) != cJSON_NULL ? item : nullptr;
}

// Shared start of every reader: the member, or the result to answer.
template <typename Out, typename Read>
int readMember(const cJSON* object, const char* name, Out* out, int required, Read read) {
    if (!object || !name || !out)
        return PVSDK_ERR_MISSING_ARG;
    const cJSON* item = memberOf(object, name);
    if (!item)
        return required ? PVSDK_ERR_JSON_MISSING : PVSDK_OK;
    return read(item, out);
}

// A decimal whole number with an optional sign and nothing after it.
bool parseDecimal(const char* text, bool& negative, unsigned long long& magnitude) {
    negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const unsigned digit = static_cast<unsigned>(*text - '0');
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return *text == '\0';
}

// Whether the signed value (negative, magnitude) fits T; stores it when it does.
template <typename T>
bool fitSigned(bool negative, unsigned long long magnitude, T* out) {
    using Limits = std::numeric_limits<T>;
    if (!negative) {
        if (magnitude > static_cast<unsigned long long>(Limits::max()))
            return false;
        *out = static_cast<T>(magnitude);
        return true;
    }
    if constexpr (!Limits::is_signed) {
        if (magnitude != 0)
            return false;
        *out = 0;
        return true;
    } else {
        // The most negative value's magnitude is max + 1.
        if (magnitude > static_cast<unsigned long long>(Limits::max()) + 1)
            return false;
        *out = magnitude == 0 ? 0 : static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
        return true;
    }
}

template <typename T>
int readInteger(const cJSON* item, T* out) {
    switch (item->type & 0xFF) {
        case cJSON_False:
            *out = 0;
            return PVSDK_OK;
        case cJSON_True:
            *out = 1;
            return PVSDK_OK;
        case cJSON_LargeNumber: {
            // Whole numbers above 2^32 that fit 64 bits, kept exactly.
            const bool negative = item->valueint < 0;
            const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(item->valueint)
                                                          : static_cast<unsigned long long>(item->valueint);
            return fitSigned(negative, magnitude, out) ? PVSDK_OK : PVSDK_ERR_JSON_WRONG_TYPE;
        }
        case cJSON_Number: {
            // The whole part must lie within [min, max]; max + 1 is 2^digits.
            const double whole = std::trunc(item->valuedouble);
            const double above = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double lowest = std::numeric_limits<T>::is_signed ? -above : 0.0;
            if (!(whole >= lowest && whole < above))
                return PVSDK_ERR_JSON_WRONG_TYPE;
            *out = static_cast<T>(whole);
            return PVSDK_OK;
        }
        case cJSON_String: {
            bool negative = false;
            unsigned long long magnitude = 0;
            if (!item->valuestring || !parseDecimal(item->valuestring, negative, magnitude))
                return PVSDK_ERR_JSON_WRONG_TYPE;
            return fitSigned(negative, magnitude, out) ? PVSDK_OK : PVSDK_ERR_JSON_WRONG_TYPE;
        }
        default:
            return PVSDK_ERR_JSON_WRONG_TYPE;
    }
}

template <typename T>
int parseInteger(const cJSON* object, const char* name, T* out, int required) {
    return readMember(object, name, out, required, [](const cJSON* item, T* o) { return readInteger(item, o); });
}

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

int addItem(cJSON* object, const char* name, cJSON* item) {
    if (!item)
        return PVSDK_ERR_NO_MEMORY;
    cJSON_AddItemToObject(object, name, item);
    return PVSDK_OK;
}

}  // namespace

extern "C" {

int pvsdk_create_baseurl(char** url, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int rc = formatUrl(url, format, args);
    va_end(args);
    return rc;
}

int pvsdk_create_baseurl_helper(char** url, const char* format, const char* base, const char* text) {
    if (!url || !format || !base || !text)
        return PVSDK_ERR_MISSING_ARG;
    char* encoded = nullptr;
    int rc = pvsdk_url_encode_string(&encoded, text);
    if (rc != PVSDK_OK)
        return rc;
    rc = pvsdk_create_baseurl(url, format, base, encoded);
    pvsdk_merovia_free(encoded);
    return rc;
}

int pvsdk_url_encode_string(char** out, const char* text) {
    if (!out || !text)
        return PVSDK_ERR_MISSING_ARG;
    static const char* digits = "0123456789ABCDEF";
    std::string encoded;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (mustEncode(c)) {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    *out = copyOf(encoded);
    return *out ? PVSDK_OK : PVSDK_ERR_NO_MEMORY;
}

int pvsdk_baseurl_add_param(char** url, const char* name, const char* value) {
    if (!url || !*url || !name || !value)
        return PVSDK_ERR_MISSING_ARG;
    char* encodedName = nullptr;
    char* encodedValue = nullptr;
    int rc = pvsdk_url_encode_string(&encodedName, name);
    if (rc == PVSDK_OK)
        rc = pvsdk_url_encode_string(&encodedValue, value);
    if (rc == PVSDK_OK) {
        std::string joined = *url;
        joined += joined.find('?') == std::string::npos ? '?' : '&';
        joined += encodedName;
        joined += '=';
        joined += encodedValue;
        char* grown = static_cast<char*>(pvsdk_merovia_realloc(*url, joined.size() + 1));
        if (grown) {
            std::memcpy(grown, joined.c_str(), joined.size() + 1);
            *url = grown;
        } else {
            rc = PVSDK_ERR_NO_MEMORY;
        }
    }
    pvsdk_merovia_free(encodedName);
    pvsdk_merovia_free(encodedValue);
    return rc;
}

int pvsdk_baseurl_add_param_int(char** url, const char* name, int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    return pvsdk_baseurl_add_param(url, name, number);
}

int cjson_add_string(cJSON* object, const char* name, const char* value, int required) {
    if (!object || !name)
        return PVSDK_ERR_FAILED;
    if (!value) {
        if (!required)
            return PVSDK_OK;
        pvsdk_printf(PVSDK_COMPONENT_JSON, PVSDK_LEVEL_ERROR, "%s: Missing required parameter: %s\n",
                     "cjson_add_string", name);
        return PVSDK_ERR_JSON_MISSING;
    }
    return addItem(object, name, cJSON_CreateString(value));
}

int cjson_add_int(cJSON* object, const char* name, int value) {
    return object && name ? addItem(object, name, cJSON_CreateNumber(value)) : PVSDK_ERR_FAILED;
}

int cjson_add_longlong(cJSON* object, const char* name, long long value) {
    return object && name ? addItem(object, name, cJSON_CreateLargeNumber(static_cast<int64_t>(value)))
                          : PVSDK_ERR_FAILED;
}

int cjson_add_double(cJSON* object, const char* name, double value) {
    return object && name ? addItem(object, name, cJSON_CreateNumber(value)) : PVSDK_ERR_FAILED;
}

int cjson_add_bool(cJSON* object, const char* name, int value) {
    return object && name ? addItem(object, name, cJSON_CreateBool(value)) : PVSDK_ERR_FAILED;
}

int cjson_parse_string(const cJSON* object, const char* name, const char** out, int required) {
    return readMember(object, name, out, required, [](const cJSON* item, const char** o) {
        if ((item->type & 0xFF) != cJSON_String || !item->valuestring)
            return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
        *o = item->valuestring;
        return static_cast<int>(PVSDK_OK);
    });
}

int cjson_parse_int(const cJSON* object, const char* name, int* out, int required) {
    return parseInteger(object, name, out, required);
}
int cjson_parse_uint(const cJSON* object, const char* name, unsigned int* out, int required) {
    return parseInteger(object, name, out, required);
}
int cjson_parse_long(const cJSON* object, const char* name, long* out, int required) {
    return parseInteger(object, name, out, required);
}
int cjson_parse_longlong(const cJSON* object, const char* name, long long* out, int required) {
    return parseInteger(object, name, out, required);
}
int cjson_parse_ulong(const cJSON* object, const char* name, unsigned long* out, int required) {
    return parseInteger(object, name, out, required);
}
int cjson_parse_ulonglong(const cJSON* object, const char* name, unsigned long long* out, int required) {
    return parseInteger(object, name, out, required);
}

int cjson_parse_double(const cJSON* object, const char* name, double* out, int required) {
    return readMember(object, name, out, required, [](const cJSON* item, double* o) {
        switch (item->type & 0xFF) {
            case cJSON_False:
            case cJSON_True:
                *o = (item->type & 0xFF) == cJSON_True ? 1.0 : 0.0;
                return static_cast<int>(PVSDK_OK);
            case cJSON_Number:
            case cJSON_LargeNumber:
                *o = item->valuedouble;
                return static_cast<int>(PVSDK_OK);
            case cJSON_String: {
                // Read in the classic locale, whatever the process's is.
                std::istringstream in(item->valuestring ? item->valuestring : "");
                in.imbue(std::locale::classic());
                double value = 0;
                in >> std::noskipws >> value;
                if (!in || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
                    return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
                *o = value;
                return static_cast<int>(PVSDK_OK);
            }
            default:
                return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
        }
    });
}

int cjson_parse_bool(const cJSON* object, const char* name, int* out, int required) {
    return readMember(object, name, out, required, [](const cJSON* item, int* o) {
        switch (item->type & 0xFF) {
            case cJSON_False:
            case cJSON_True:
                *o = (item->type & 0xFF) == cJSON_True;
                return static_cast<int>(PVSDK_OK);
            case cJSON_Number:
            case cJSON_LargeNumber:
                if (item->valuedouble == 1.0 || item->valuedouble == 0.0) {
                    *o = item->valuedouble == 1.0;
                    return static_cast<int>(PVSDK_OK);
                }
                return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
            case cJSON_String: {
                const char* text = item->valuestring ? item->valuestring : "";
                if (startsWithNoCase(text, "true") || startsWithNoCase(text, "1") || startsWithNoCase(text, "yes")) {
                    *o = 1;
                    return static_cast<int>(PVSDK_OK);
                }
                if (startsWithNoCase(text, "false") || startsWithNoCase(text, "0") || startsWithNoCase(text, "no")) {
                    *o = 0;
                    return static_cast<int>(PVSDK_OK);
                }
                return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
            }
            default:
                return static_cast<int>(PVSDK_ERR_JSON_WRONG_TYPE);
        }
    });
}

}  // extern "C"
