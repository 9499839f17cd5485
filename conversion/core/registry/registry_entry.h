// The entries a TRegistry holds: aliases, converter pairs and cached factory entry points.
// Names are held in 64-byte fields; longer names are refused by the callers, never truncated.
#ifndef VQ_CONVERSION_REGISTRY_ENTRY_H
#define VQ_CONVERSION_REGISTRY_ENTRY_H

#include <cstddef>

constexpr std::size_t kNlsNameSize = 64;  // a name has at most 63 bytes

// True when `name` is non-null and fits a 64-byte field with its terminator.
bool nlsNameFits(const char* name);

class TRegistryEntry {
  public:
    virtual ~TRegistryEntry();
    virtual const char* getPrimaryKey() const = 0;
    virtual const char* getSecondaryKey() const = 0;
};

class TAliasEntry : public TRegistryEntry {
  public:
    TAliasEntry(const char* alias, const char* canonical);
    const char* getPrimaryKey() const override { return fAlias; }
    const char* getSecondaryKey() const override { return nullptr; }
    const char* alias() const { return fAlias; }
    const char* canonical() const { return fCanonical; }

  private:
    char fAlias[kNlsNameSize];
    char fCanonical[kNlsNameSize];
};

class TEncodingEntry : public TRegistryEntry {
  public:
    TEncodingEntry(const char* source, const char* target, const char* library, const char* factory,
                   const char* detector);
    const char* getPrimaryKey() const override { return fSource; }
    const char* getSecondaryKey() const override { return fTarget; }
    const char* target() const { return fTarget; }
    const char* source() const { return fSource; }
    const char* library() const { return fLibrary; }
    const char* factory() const { return fFactory; }
    const char* detector() const { return fDetector; }

  private:
    char fTarget[kNlsNameSize];
    char fSource[kNlsNameSize];
    char fLibrary[kNlsNameSize];
    char fFactory[kNlsNameSize];
    char fDetector[kNlsNameSize];
};

// A factory found once and cached by name.
class TEntryPoint : public TRegistryEntry {
  public:
    // Null when the entry or the copy of its name cannot be allocated.
    static TEntryPoint* Create(void* function, const char* symbol);
    ~TEntryPoint() override;
    TEntryPoint(const TEntryPoint&) = delete;
    TEntryPoint& operator=(const TEntryPoint&) = delete;
    const char* getPrimaryKey() const override { return fSymbol; }
    const char* getSecondaryKey() const override { return nullptr; }
    void* function() const { return fFunction; }

  private:
    TEntryPoint(void* function, char* symbol) : fFunction(function), fSymbol(symbol) {}
    void* fFunction;
    char* fSymbol;
};

#endif
