#include "kavro/telemetry_data/DataProfile.h"

#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string DataProfile::DATA_PROFILE_NODE_NAME = "DataProfile";
const std::string DataProfile::VERSION_ATTRIBUTE_NAME = "version";
const std::string DataProfile::READ_ONLY_ATTRIBUTE_NAME = "readOnly";
const std::string DataProfile::TYPE_ATTRIBUTE_NAME = "type";
const std::string DataProfile::SORT_BY_TIME_ATTRIBUTE_NAME = "sortByTime";
const std::string DataProfile::AUTO_SYNC_ATTRIBUTE_NAME = "autoSync";
const std::string DataProfile::AUTO_SYNC_OFFSET_ATTRIBUTE_NAME = "autoSyncOffset";
const std::string DataProfile::CALCULATORS_NODE_NAME = "Calculators";
const std::string DataProfile::COLUMN_MAPPINGS_NODE_NAME = "ColumnMappings";
const std::string DataProfile::DEFAULT_PRIORITY_ATTRIBUTE_NAME = "defaultPriority";
const std::string DataProfile::COLUMN_MAPPING_NODE_NAME = "ColumnMapping";
const std::string DataProfile::PRIORITY_ATTRIBUTE_NAME = "priority";
const std::string DataProfile::INPUT_COLUMN_TEXT_ATTRIBUTE_NAME = "inputColumnText";
const std::string DataProfile::INPUT_COLUMN_MATCH_MODE_ATTRIBUTE_NAME = "inputColumnMatchMode";
const std::string DataProfile::INPUT_COLUMN_IGNORE_CASE_ATTRIBUTE_NAME = "inputColumnIgnoreCase";
const std::string DataProfile::DATA_CATEGORY_ATTRIBUTE_NAME = "dataCategory";
const std::string DataProfile::DATA_TYPE_ATTRIBUTE_NAME = "dataType";

const std::string PVMFDataProfile::TYPE_NAME = "pvmf";
const std::string PVMFDataProfile::DEVICE_NAME_NODE_NAME = "DeviceName";

DataProfile::DataProfile(const DataProfile& other)
    : name_(other.name_),
      version_(other.version_),
      isReadOnly_(other.isReadOnly_),
      sortByTime_(other.sortByTime_),
      autoSync_(other.autoSync_),
      autoSyncOffset_(other.autoSyncOffset_) {
    for (const auto& calculator : other.calculators_) {
        calculators_.push_back(calculator->Clone());
    }
    for (const auto& mapping : other.columnMappings_) {
        columnMappings_.push_back(std::make_shared<ColumnMapping>(mapping));
    }
}

std::shared_ptr<DataProfile> DataProfile::Load(const std::string& path) {
    const std::string name = Path::GetFileNameWithoutExtension(path);
    XMLTools::Doc doc;
    try {
        doc = XMLTools::LoadXPathDocSafely(path);
    } catch (const std::exception& e) {
        const std::string message = "Error opening data profile file '" + path + "': " + e.what();
        Trace::WriteLine(message);
        throw KTException(message);
    }
    const auto element = XMLTools::GetRequiredSingleNode(*doc, DATA_PROFILE_NODE_NAME);
    const int version = XMLTools::GetRequiredInt32Attribute(*element, VERSION_ATTRIBUTE_NAME);
    const std::string type = XMLTools::GetStringAttribute(*element, TYPE_ATTRIBUTE_NAME, CSVDataProfile::TYPE_NAME);
    std::shared_ptr<DataProfile> profile;
    if (StringHelper::IgnoreCaseEquals(type, CSVDataProfile::TYPE_NAME)) {
        profile = std::make_shared<CSVDataProfile>();
    } else if (StringHelper::IgnoreCaseEquals(type, PVMFDataProfile::TYPE_NAME)) {
        profile = std::make_shared<PVMFDataProfile>();
    } else {
        throw KTException("Unhandled data profile type '" + type + "'");
    }
    profile->setName(name);
    profile->setVersion(version);
    profile->Load(element);
    return profile;
}

void DataProfile::Load(const std::shared_ptr<pugi::xpath_node>& profileNode) {
    const pugi::xpath_node& node = *profileNode;
    isReadOnly_ = XMLTools::GetRequiredBoolAttribute(node, READ_ONLY_ATTRIBUTE_NAME);
    sortByTime_ = XMLTools::GetBoolAttribute(node, SORT_BY_TIME_ATTRIBUTE_NAME, false);
    autoSync_ = XMLTools::GetBoolAttribute(node, AUTO_SYNC_ATTRIBUTE_NAME, false);
    autoSyncOffset_ = XMLTools::GetDoubleAttribute(node, AUTO_SYNC_OFFSET_ATTRIBUTE_NAME, 0);

    calculators_.clear();
    const pugi::xml_node element = node.node();
    if (element) {
        for (const pugi::xpath_node& item : element.select_nodes((CALCULATORS_NODE_NAME + "/*").c_str())) {
            const auto prototype = LogAndRethrowShort(
                [&] { return DataProfileManager::getSingleton().GetCalculator(item.node().name()); });
            if (!prototype) {
                continue;
            }
            auto calculator = prototype->CreateInstance();
            calculator->DeSerialize(item);
            calculators_.push_back(calculator);
        }
    }

    columnMappings_.clear();
    if (!element) {
        return;
    }
    for (const pugi::xpath_node& list : element.select_nodes(COLUMN_MAPPINGS_NODE_NAME.c_str())) {
        const int defaultPriority = XMLTools::GetInt32Attribute(list, DEFAULT_PRIORITY_ATTRIBUTE_NAME, 0);
        for (const pugi::xpath_node& item : list.node().select_nodes(COLUMN_MAPPING_NODE_NAME.c_str())) {
            const std::string text = XMLTools::GetRequiredStringAttribute(item, INPUT_COLUMN_TEXT_ATTRIBUTE_NAME);
            const std::string mode = XMLTools::GetRequiredStringAttribute(item, INPUT_COLUMN_MATCH_MODE_ATTRIBUTE_NAME);
            const bool ignoreCase = XMLTools::GetRequiredBoolAttribute(item, INPUT_COLUMN_IGNORE_CASE_ATTRIBUTE_NAME);
            const std::string category = XMLTools::GetRequiredStringAttribute(item, DATA_CATEGORY_ATTRIBUTE_NAME);
            const std::string typeName = XMLTools::GetRequiredStringAttribute(item, DATA_TYPE_ATTRIBUTE_NAME);
            const int priority = XMLTools::GetInt32Attribute(item, PRIORITY_ATTRIBUTE_NAME, defaultPriority);
            const auto dataType = DataProfileManager::getSingleton().GetDataType(category, typeName);
            auto matcher =
                std::make_shared<StringMatcher>(StringMatcher::getMatchModeFromString(mode), ignoreCase, text);
            columnMappings_.push_back(std::make_shared<ColumnMapping>(matcher, dataType, priority));
        }
    }
}

void DataProfile::Save(const std::shared_ptr<pugi::xml_document>& document,
                       const std::shared_ptr<pugi::xml_node>& profileNode) {
    const pugi::xml_node& node = *profileNode;
    XMLTools::AddAttribute<int>(document, node, VERSION_ATTRIBUTE_NAME, version_);
    XMLTools::AddAttribute(document, node, READ_ONLY_ATTRIBUTE_NAME, isReadOnly_);
    XMLTools::AddAttribute(document, node, SORT_BY_TIME_ATTRIBUTE_NAME, sortByTime_);
    XMLTools::AddAttribute(document, node, AUTO_SYNC_ATTRIBUTE_NAME, autoSync_);
    XMLTools::AddAttribute<double>(document, node, AUTO_SYNC_OFFSET_ATTRIBUTE_NAME, autoSyncOffset_);

    const auto calculators = XMLTools::AddSubNode(document, node, CALCULATORS_NODE_NAME);
    for (const auto& calculator : calculators_) {
        calculator->Serialize(document, XMLTools::AddSubNode(document, *calculators, calculator->getXmlNodeName()));
    }
    const auto mappings = XMLTools::AddSubNode(document, node, COLUMN_MAPPINGS_NODE_NAME);
    for (const auto& mapping : columnMappings_) {
        const auto item = XMLTools::AddSubNode(document, *mappings, COLUMN_MAPPING_NODE_NAME);
        const StringMatcher& matcher = *mapping->getInputColumnMatcher();
        XMLTools::AddAttribute(document, *item, INPUT_COLUMN_TEXT_ATTRIBUTE_NAME, matcher.getMatchString());
        XMLTools::AddAttribute(document, *item, INPUT_COLUMN_MATCH_MODE_ATTRIBUTE_NAME,
                               StringMatcher::getStringFromMatchMode(matcher.getMode()));
        XMLTools::AddAttribute(document, *item, INPUT_COLUMN_IGNORE_CASE_ATTRIBUTE_NAME, matcher.getIgnoreCase());
        XMLTools::AddAttribute(document, *item, DATA_CATEGORY_ATTRIBUTE_NAME, mapping->getDataType()->getCategory());
        XMLTools::AddAttribute(document, *item, DATA_TYPE_ATTRIBUTE_NAME, mapping->getDataType()->getName());
        XMLTools::AddAttribute<int>(document, *item, PRIORITY_ATTRIBUTE_NAME, mapping->getPriority());
    }
}

bool DataProfile::DoesDataFileMatch(const std::string&) {
    return false;
}

std::string DataProfile::getNameWithReadOnly() const {
    return isReadOnly_ ? name_ + " (Read Only)" : name_;
}

std::shared_ptr<ColumnMapping> DataProfile::GetColumnMapping(const std::string& columnName) const {
    for (const auto& mapping : columnMappings_) {
        if (mapping->getInputColumnMatcher()->Matches(columnName)) {
            return mapping;
        }
    }
    return nullptr;
}

std::shared_ptr<DataProfile> PVMFDataProfile::Clone() const {
    return std::make_shared<PVMFDataProfile>(*this);
}

void PVMFDataProfile::Load(const std::shared_ptr<pugi::xpath_node>& profileNode) {
    DataProfile::Load(profileNode);
    deviceName_ = XMLTools::GetRequiredStringValue(*profileNode, DEVICE_NAME_NODE_NAME);
}

void PVMFDataProfile::Save(const std::shared_ptr<pugi::xml_document>& document,
                           const std::shared_ptr<pugi::xml_node>& profileNode) {
    DataProfile::Save(document, profileNode);
    XMLTools::AddNodeText(document, *XMLTools::AddSubNode(document, *profileNode, DEVICE_NAME_NODE_NAME), deviceName_);
}

}  // namespace Kinetra
