#pragma once
// The client dataset: rows in memory, either made here (from field
// definitions or declared fields, with no provider) or fetched from a
// provider of the application server through an IProviderClient.
//
// In memory:
//   data::TClientDataSet cds("CdsPensiones", {{"OBS_ERVA", ftString, 250}, {"ENT_PENS", ftFloat}});
//   cds.SetIndexFieldNames("OBS_ERVA;ENT_PENS");   // open from creation, kept sorted
// From a provider:
//   cds.ProviderName = "DtsGnEmpre"; cds.RemoteServer = &client;
//   cds.CommandText = "select ..."; cds.Params().Add("PSM_COD_EMPR", ftSmallint);
//   cds.Params().ParamByName("PSM_COD_EMPR").SetAsSmallInt(1); cds.Open();
#include <initializer_list>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/Params.h"
#include "platform/data/Provider.h"

namespace data {

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TClientDataSet : public TDataSet {
public:
    explicit TClientDataSet(std::string name = "");
    // An in-memory set with these field definitions, open and empty.
    TClientDataSet(std::string name, std::initializer_list<TFieldDef> fieldDefs);

    std::string ProviderName;
    IProviderClient* RemoteServer = nullptr;

    const std::string& CommandText() const { return commandText_; }
    virtual void SetCommandText(const std::string& text) { commandText_ = text; }

    // The list's messages name the dataset by its current name.
    TParams& Params() {
        params_.OwnerName = Name;
        return params_;
    }
    const TParams& Params() const { return params_; }
    TParam& ParamByName(const std::string& name) { return Params().ParamByName(name); }

    // Opens in memory from the field definitions (or the declared fields),
    // empty. EDatabaseError when there is nothing to make fields from.
    void CreateDataSet();
    // Removes every row; the set stays open. EDatabaseError when closed.
    void EmptyDataSet();

    // "A;B": the rows stay in this order after every post, and Locate on
    // these fields uses the order. Empty: the order of creation.
    const std::string& IndexFieldNames() const { return IndexFields(); }
    void SetIndexFieldNames(const std::string& names) { SetIndexFields(names); }

    // Writes the data packet of the data fields (not the calculated ones)
    // and every row in the current order, as XML (UTF-8).
    // EOSError when the file cannot be written.
    // Pending changes are posted first.
    void SaveToFile(const std::string& fileName, TDataPacketFormat format = dfXMLUTF8);
    std::string XMLData();

    // The request that Open sends (for tests and logs).
    ProviderRequest BuildRequest() const;

protected:
    void InternalOpen() override;
    bool inMemory_ = false;  // CreateDataSet in progress: no provider request
    std::string commandText_;
    TParams params_;
};

// Texts of the XML data packet: field type names and value texts.
std::string DataPacketFieldType(const TField& field, std::string* subtype, int* width);

}  // namespace data
