// ResourceBundle::parse: the table-driven parser of bundle files. Each block that closes goes to
// the caller's deliver function. Memory is taken with new (std::nothrow); when it runs out the
// parse ends with kInternalError.
#include <cstdio>
#include <memory>
#include <new>

#include "resource_builders.h"
#include "resource_format_reader.h"
#include "vqcommon/vq_assert.h"
#include "vquni/resource_bundle.h"

namespace {

enum Action {
    kNoAction = 0x100,
    kOpenBlock = 0x200,
    kCloseBlock = 0x300,
    kTag = 0x400,
    kBeginList = 0x1100,
    kStoreList = 0x1200,
    kAddToList = 0x1300,
    kStoreString = 0x1400,
    kBegin2d = 0x2100,
    kStore2d = 0x2200,
    kAddToRow = 0x2300,
    kNewRow = 0x2400,
    kBeginTagged = 0x3100,
    kStoreTagged = 0x3200,
    kNextKey = 0x3300,
    kStorePair = 0x3400,
};

struct Transition {
    int next;
    int action;
};

// 17 states by the token kinds string, "{", "}", ","; state 0 is the error state.
constexpr Transition kTransitionTable[17][4] = {
    /* 0 */ {{0, kNoAction}, {0, kNoAction}, {0, kNoAction}, {0, kNoAction}},
    /* 1 */ {{2, kOpenBlock}, {0, kNoAction}, {0, kNoAction}, {0, kNoAction}},
    /* 2 */ {{0, kNoAction}, {3, kNoAction}, {0, kNoAction}, {0, kNoAction}},
    /* 3 */ {{4, kTag}, {0, kNoAction}, {1, kCloseBlock}, {0, kNoAction}},
    /* 4 */ {{0, kNoAction}, {5, kNoAction}, {0, kNoAction}, {0, kNoAction}},
    /* 5 */ {{6, kNoAction}, {13, kBegin2d}, {0, kNoAction}, {0, kNoAction}},
    /* 6 */ {{0, kNoAction}, {9, kBeginTagged}, {3, kStoreString}, {7, kBeginList}},
    /* 7 */ {{8, kAddToList}, {0, kNoAction}, {3, kStoreList}, {0, kNoAction}},
    /* 8 */ {{0, kNoAction}, {0, kNoAction}, {3, kStoreList}, {7, kNoAction}},
    /* 9 */ {{10, kStorePair}, {0, kNoAction}, {0, kNoAction}, {0, kNoAction}},
    /* 10 */ {{0, kNoAction}, {0, kNoAction}, {11, kNoAction}, {0, kNoAction}},
    /* 11 */ {{12, kNoAction}, {0, kNoAction}, {3, kStoreTagged}, {0, kNoAction}},
    /* 12 */ {{0, kNoAction}, {9, kNextKey}, {0, kNoAction}, {0, kNoAction}},
    /* 13 */ {{14, kAddToRow}, {0, kNoAction}, {15, kNoAction}, {0, kNoAction}},
    /* 14 */ {{0, kNoAction}, {0, kNoAction}, {15, kNoAction}, {13, kNoAction}},
    /* 15 */ {{0, kNoAction}, {13, kNewRow}, {3, kStore2d}, {16, kNoAction}},
    /* 16 */ {{0, kNoAction}, {13, kNewRow}, {3, kStore2d}, {0, kNoAction}},
};

// The state of one parse: the open block and tagged array, and the names of the moment.
struct Parse {
    ResourceBundle::DeliverFunction deliver;
    void* context;
    std::unique_ptr<RBHashtable> block;
    std::unique_ptr<TaggedList> tagged;
    UnicodeString blockName, tag, key;
    StringListBuilder list;
    String2dListBuilder array;

    // Stores the value (null when it could not be made) under the tag: 0, or kInternalError when
    // memory ran out.
    short store(ResourceBundleData* value) {
        // The transition table stores only after a tag, which needs an open block.
        VQ_ASSERT(block != nullptr);
        UnicodeStringKey* hashKey =
            value != nullptr ? new (std::nothrow) UnicodeStringKey(tag) : nullptr;
        if (hashKey == nullptr || hashKey->string().isBogus()) {
            delete hashKey;
            delete value;
            return ResourceBundle::kInternalError;
        }
        // The tag is new to the block; a table without slots drops both.
        block->put(hashKey, value);
        return block->slotCount() == 0 ? ResourceBundle::kInternalError : 0;
    }

    // Runs one action with the text of the latest string token; returns the failing status or 0.
    short run(int action, const UnicodeString& text) {
        switch (action) {
            case kNoAction:
                return 0;
            case kOpenBlock:
                if (block) return ResourceBundle::kInternalError;
                blockName = text;
                block.reset(new (std::nothrow) RBHashtable());
                if (!block || block->slotCount() == 0 || blockName.isBogus())
                    return ResourceBundle::kInternalError;
                return 0;
            case kCloseBlock:
                if (!block) return ResourceBundle::kInternalError;
                deliver(blockName, block.release(), context);
                return 0;
            case kTag:
                if (!block) return ResourceBundle::kInternalError;
                if (block->get(UnicodeStringKey(text)) != nullptr)
                    return ResourceBundle::kInvalidFormat;
                tag = text;
                return tag.isBogus() ? ResourceBundle::kInternalError : 0;
            case kBeginList:
                list.reset();
                list.add(text);
                return 0;
            case kAddToList:
                list.add(text);
                return 0;
            case kStoreList: {
                const short stored = store(list.createList());
                list.reset();
                return stored;
            }
            case kStoreString: {
                list.reset();
                list.add(text);
                const short stored = store(list.createList());
                list.reset();
                return stored;
            }
            case kBegin2d:
                array.reset();
                return 0;
            case kAddToRow:
                array.add(text);
                return 0;
            case kNewRow:
                array.newRow();
                return 0;
            case kStore2d: {
                String2dList* value = array.create2dList();
                if (value == nullptr)
                    return array.failed() ? ResourceBundle::kInternalError
                                          : ResourceBundle::kInvalidFormat;
                const short stored = store(value);
                array.reset();
                return stored;
            }
            case kBeginTagged:
                if (tagged) return ResourceBundle::kInternalError;
                tagged.reset(new (std::nothrow) TaggedList());
                key = text;
                if (!tagged || tagged->table().slotCount() == 0 || key.isBogus())
                    return ResourceBundle::kInternalError;
                return 0;
            case kStorePair:
                if (!tagged) return ResourceBundle::kInternalError;
                return tagged->put(key, text) ? 0 : ResourceBundle::kInternalError;
            case kNextKey:
                if (!tagged) return ResourceBundle::kInternalError;
                if (tagged->get(text) != nullptr) return ResourceBundle::kInvalidFormat;
                key = text;
                return key.isBogus() ? ResourceBundle::kInternalError : 0;
            case kStoreTagged:
                if (!tagged) return ResourceBundle::kInternalError;
                return store(tagged.release());
            default:
                return ResourceBundle::kInternalError;
        }
    }
};

}  // namespace

void ResourceBundle::parse(const char* path, DeliverFunction deliver, void* context,
                           short& status) {
    if (status > 0) return;
    FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        status = kFileAccessError;
        return;
    }
    ResourceFormatReader reader(file, UnicodeStreamReader::kDetect);
    Parse parse;
    parse.deliver = deliver;
    parse.context = context;
    int state = 1;
    UnicodeString text;
    short readerStatus = 0;
    for (;;) {
        const ResourceFormatReader::ETokenType token = reader.getNextToken(text, readerStatus);
        if (token == ResourceFormatReader::kEnd) {
            status = state == 1 ? 0 : kInvalidFormat;
            break;
        }
        if (token == ResourceFormatReader::kError) {
            status = kInvalidFormat;
            break;
        }
        // A token that ran out of memory while it was read is not the file's text.
        if (token == ResourceFormatReader::kString && text.isBogus()) {
            status = kInternalError;
            break;
        }
        const Transition t = kTransitionTable[state][token];
        if (t.next == 0) {
            status = kInvalidFormat;
            break;
        }
        state = t.next;
        const short failed = parse.run(t.action, text);
        if (failed != 0) {
            status = failed;
            break;
        }
    }
    // An open block or tagged array goes with the parse; delivered blocks stay delivered.
}
