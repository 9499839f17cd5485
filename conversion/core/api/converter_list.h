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

    long status() const { return fStatus; }
    unsigned count();
    // Copies pair i into from and to (64 bytes each suffice); out of range gives "" and -1009.
    void index(unsigned i, char* from, char* to);

  private:
    long fStatus;
    const char* fFrom;
    const char* fTo;
    unsigned fCount;
    const char** fFromNames;
    const char** fToNames;
    TEncodingRegistry* fRegistry;
};

#endif
