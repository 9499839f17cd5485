// EncondingConverterList (spelled so: the published name): the converter pairs matching a source
// and a target pattern, as the enumeration functions hand them out.
#ifndef VQ_CONVERSION_CONVERTER_LIST_H
#define VQ_CONVERSION_CONVERTER_LIST_H

class TEncodingRegistry;

class EncondingConverterList {
  public:
    // A null name or one starting with "*" matches every name.
    EncondingConverterList(const char* from, const char* to);
    ~EncondingConverterList();
    EncondingConverterList(const EncondingConverterList&) = delete;
    EncondingConverterList& operator=(const EncondingConverterList&) = delete;

    long status() const { return status_; }
    unsigned count();
    // Copies pair i into from and to (64 bytes each suffice); out of range gives "" and -1009.
    void index(unsigned i, char* from, char* to);

  private:
    long status_;
    const char* from_;
    const char* to_;
    unsigned count_;
    const char** fromNames_;
    const char** toNames_;
    TEncodingRegistry* registry_;
};

#endif
