// Message definitions read with expat, one file after another, includes relative to the file
// that names them and each file read once; every problem kept with its file, line and column.
#include "mavlink/dialect.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/read.h"
#include "mavlink/definition_tokens.h"

namespace mavlink {

namespace {

// Far beyond any real definition file; a bound for what is not one.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;
// Start stops the parser once an element would sit at depth 64 or more. This keeps `open_`, and
// expat's own nesting, bounded.
constexpr unsigned kMaxDepth = 64;
// The number of bytes asked of expat's buffer and read from the file each round.
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

struct ElementType {
    std::string_view name;
    unsigned size;
};
// A field's type must name one of these exactly, optionally followed by "[N]". The number is the
// byte size of one element.
constexpr ElementType kElementTypes[] = {
    {"char", 1},     {"int8_t", 1},   {"uint8_t", 1},  {"int16_t", 2}, {"uint16_t", 2}, {"int32_t", 4},
    {"uint32_t", 4}, {"int64_t", 8},  {"uint64_t", 8}, {"float", 4},   {"double", 8},
};
// This type is accepted only without an array length, and it is stored as uint8_t of size 1.
constexpr std::string_view kVersionType = "uint8_t_mavlink_version";

// Files are known by device and inode, so one file reached through two different paths is still
// read only once.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    // It is set only after all the file's includes are read. So an unfinished entry met again
    // means an include leads back into a file still being read.
    bool finished;  // false while the file or what it includes is being read
};

// One reader serves one ReadDialect call. `files_` is shared by every file and include it reads,
// and the table, problems and result vector belong to the caller.
class DialectReader {
public:
    DialectReader(MessageTable& table, Problems& problems, std::vector<MessageDefinition>& read)
        : table_(table), problems_(problems), read_(read) {}

    // Reads `path` and what it includes; `includedAt` is the <include> that named it, if any.
    void Read(const std::string& path, const Place* includedAt);

private:
    // XmlFile reports through Error, Unreadable and Define.
    friend class XmlFile;

    void Error(Place where, std::string what) { problems_.push_back({Problem::Severity::Error, std::move(where), std::move(what), {}, {}}); }
    void Unreadable(const std::string& path, const Place* includedAt, int error);
    void Define(MessageDefinition message);

    MessageTable& table_;
    Problems& problems_;
    // It receives only definitions whose id the table did not yet hold when they were defined.
    std::vector<MessageDefinition>& read_;
    std::vector<FileIdentity> files_;
};

// One file, read by expat from start to end; the <include>s it holds are handed back.
class XmlFile {
public:
    // The parser's user data is this object, which is how the static handlers get it back. That is
    // also why copying is deleted.
    XmlFile(DialectReader& reader, std::string path) : reader_(reader), path_(std::move(path)) {
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlFile::Start, &XmlFile::End);
        XML_SetCharacterDataHandler(parser_, &XmlFile::Text);
    }
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;
    ~XmlFile() { XML_ParserFree(parser_); }

    // Parses what `fd` holds; the includes found, with their places.
    std::vector<std::pair<std::string, Place>> Parse(int fd, const Place* includedAt);

private:
    // Expat's column counts from 0, so 1 is added to report columns from 1. The place is that of
    // the event being handled.
    Place Here() const {
        return {path_, static_cast<unsigned>(XML_GetCurrentLineNumber(parser_)),
                static_cast<unsigned>(XML_GetCurrentColumnNumber(parser_)) + 1};
    }
    // XML_FALSE makes the stop final. Parse then sees XML_STATUS_ERROR with XML_ERROR_ABORTED and
    // adds no second problem.
    void Stop() { XML_StopParser(parser_, XML_FALSE); }

    // Expat passes attributes as alternating name and value, ended by a null name. This returns
    // the value of the first name that matches, or null.
    static const char* Attribute(const XML_Char** attributes, std::string_view name) {
        for (; attributes[0]; attributes += 2)
            if (name == attributes[0]) return attributes[1];
        return nullptr;
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL End(void* data, const XML_Char* name);
    static void XMLCALL Text(void* data, const XML_Char* text, int length);

    void StartMessage(const XML_Char** attributes);
    // The element's name attribute, when it is there and a name; otherwise said why, and nullopt.
    std::optional<std::string> NameOf(const XML_Char** attributes, const std::string& element);
    void StartField(const XML_Char** attributes);
    void EndMessage();

    DialectReader& reader_;
    std::string path_;
    XML_Parser parser_;
    std::vector<std::string> open_;  // the elements entered and not yet left
    std::vector<std::pair<std::string, Place>> includes_;
    std::string includeText_;
    Place includePlace_;
    std::optional<MessageDefinition> message_;
    bool messageValid_ = false;
    bool inExtensions_ = false;
};

// `depth` counts the elements still open around this one. For <mavlink><messages><message><field>
// the depths are 0, 1, 2 and 3, which is how <include>, <message> and <field> are recognised only
// in their expected places.
void XMLCALL XmlFile::Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<XmlFile*>(data);
    const std::string_view element = name;
    const std::size_t depth = self.open_.size();
    // Entered before anything else: expat may still report the element's end after a stop.
    self.open_.emplace_back(element);
    // The parent is read after emplace_back, because the push may reallocate `open_`. The new
    // element is at open_[depth], its parent at open_[depth - 1].
    const std::string_view parent = depth == 0 ? std::string_view() : std::string_view(self.open_[depth - 1]);
    if (depth >= kMaxDepth) {
        self.reader_.Error(self.Here(), "elements nested more than " + std::to_string(kMaxDepth) + " deep");
        self.Stop();
        return;
    }
    // Only the outermost element is checked, and a wrong one ends the file at once with no
    // includes followed.
    if (depth == 0 && element != "mavlink") {
        self.reader_.Error(self.Here(), "not a MAVLink definition file: the outermost element is <" +
                                             std::string(element.substr(0, 64)) + ">, not <mavlink>");
        self.Stop();
        return;
    }
    if (depth == 1 && element == "include") {
        self.includeText_.clear();
        self.includePlace_ = self.Here();
    } else if (depth == 2 && parent == "messages" && element == "message") {
        self.StartMessage(attributes);
    } else if (depth == 3 && parent == "message" && self.message_) {
        if (element == "field") self.StartField(attributes);
        else if (element == "extensions") self.inExtensions_ = true;
    }
}

// After the pop, `depth` equals what Start saw for this element, so the same depth tests pair up.
// The name comes from `open_`, not from expat's argument.
void XMLCALL XmlFile::End(void* data, const XML_Char*) {
    auto& self = *static_cast<XmlFile*>(data);
    const std::string element = std::move(self.open_.back());
    self.open_.pop_back();
    const std::size_t depth = self.open_.size();
    if (depth == 1 && element == "include") {
        // Surrounding whitespace is trimmed from the include's text. Text that is empty or only
        // whitespace becomes an error, and the include is not followed.
        const auto first = self.includeText_.find_first_not_of(" \t\r\n");
        const auto last = self.includeText_.find_last_not_of(" \t\r\n");
        if (first == std::string::npos) self.reader_.Error(self.includePlace_, "<include> names no file");
        else self.includes_.emplace_back(self.includeText_.substr(first, last - first + 1), self.includePlace_);
    } else if (depth == 2 && element == "message" && self.message_) {
        self.EndMessage();
    }
}

// Only text directly inside an <include> at depth 1 is kept. Expat may deliver one text in several
// calls, hence the appending.
void XMLCALL XmlFile::Text(void* data, const XML_Char* text, int length) {
    auto& self = *static_cast<XmlFile*>(data);
    if (self.open_.size() == 2 && self.open_.back() == "include") self.includeText_.append(text, static_cast<std::size_t>(length));
}

// A message is started even when its attributes are bad, so that its fields are still checked and
// their errors reported. `messageValid_` = false keeps it from being defined, and each message
// starts outside <extensions>.
void XmlFile::StartMessage(const XML_Char** attributes) {
    message_.emplace();
    message_->where = Here();
    messageValid_ = true;
    inExtensions_ = false;
    const char* id = Attribute(attributes, "id");
    if (!id) {
        reader_.Error(Here(), "<message> without an id attribute");
        messageValid_ = false;
    } else if (const auto value = ParseDecimal(id, kMaxMessageId)) {
        message_->id = static_cast<std::uint32_t>(*value);
    } else {
        reader_.Error(Here(), "message id '" + std::string(id).substr(0, 64) + "' is not a number from 0 to " +
                                  std::to_string(kMaxMessageId));
        messageValid_ = false;
    }
    // The name is checked whatever became of the id, so one message can report both problems.
    if (auto name = NameOf(attributes, "message")) message_->name = std::move(*name);
    else messageValid_ = false;
}

// An attribute value quoted in a message is cut to 64 characters.
std::optional<std::string> XmlFile::NameOf(const XML_Char** attributes, const std::string& element) {
    const char* name = Attribute(attributes, "name");
    if (!name) {
        reader_.Error(Here(), "<" + element + "> without a name attribute");
        return std::nullopt;
    }
    if (!IsIdentifier(name)) {
        reader_.Error(Here(), element + " name '" + std::string(name).substr(0, 64) + "' is not a name of letters, digits and '_'");
        return std::nullopt;
    }
    return name;
}

// Every field is pushed, valid or not, so that later fields are still compared with it for
// duplicate names.
void XmlFile::StartField(const XML_Char** attributes) {
    Field field;
    field.where = Here();
    field.extension = inExtensions_;
    const char* type = Attribute(attributes, "type");
    bool valid = true;
    if (!type) {
        reader_.Error(Here(), "<field> without a type attribute");
        valid = false;
    } else {
        // "uint8_t[16]" splits into the element "uint8_t" and the length 16. "char[0]", "char[]"
        // and "char[16" are all errors.
        std::string_view element = type;
        const auto bracket = element.find('[');
        std::optional<unsigned long> length;
        if (bracket != std::string_view::npos) {
            const std::string_view count = element.substr(bracket + 1);
            if (count.empty() || count.back() != ']' || !(length = ParseDecimal(count.substr(0, count.size() - 1), kMaxPayload)) ||
                *length == 0) {
                reader_.Error(Here(), "array length in field type '" + std::string(type).substr(0, 64) +
                                          "' is not a number from 1 to " + std::to_string(kMaxPayload));
                valid = false;
            }
            // The element is cut at '[' even when the length was bad, so an unknown element type
            // is reported as well.
            element = element.substr(0, bracket);
        }
        const auto known = std::find_if(std::begin(kElementTypes), std::end(kElementTypes),
                                        [&](const ElementType& t) { return t.name == element; });
        if (known != std::end(kElementTypes)) {
            field.type = known->name;
            field.elementSize = known->size;
        } else if (element == kVersionType && !length) {
            field.type = "uint8_t";
            field.elementSize = 1;
        } else {
            reader_.Error(Here(), "unknown field type '" + std::string(type).substr(0, 64) + "'");
            valid = false;
        }
        if (length) field.arrayLength = static_cast<unsigned>(*length);
    }
    if (auto name = NameOf(attributes, "field")) {
        field.name = std::move(*name);
        // Each earlier field is compared, so a name used a third time reports one error for each
        // earlier use.
        for (const Field& earlier : message_->fields)
            if (earlier.name == field.name) {
                reader_.Error(Here(), "field '" + field.name + "' appears twice in message " + message_->name);
                valid = false;
            }
    } else {
        valid = false;
    }
    if (!valid) messageValid_ = false;
    message_->fields.push_back(std::move(field));
}

// `message_` is reset first, so a stray end of a message or a later field has no open message to
// act on. An invalid message is simply dropped, since its errors are already recorded.
void XmlFile::EndMessage() {
    MessageDefinition message = std::move(*message_);
    message_.reset();
    if (!messageValid_) return;
    unsigned length = 0;
    // The payload length is the sum of the fields' size() values. It is reported at the <message>
    // element when it exceeds kMaxPayload.
    for (const Field& f : message.fields) length += f.size();
    if (length > kMaxPayload) {
        reader_.Error(message.where, "message " + message.name + " has a payload of " + std::to_string(length) +
                                         " bytes; at most " + std::to_string(kMaxPayload) + " fit in a frame");
        return;
    }
    reader_.Define(std::move(message));
}

// Bytes are read straight into expat's own buffer. A read of 0 is passed as the final piece, so
// expat can report a document that ends early. Includes are handed back only after that final
// parse succeeds, so a file with any error, or one that was stopped, has none followed.
std::vector<std::pair<std::string, Place>> XmlFile::Parse(int fd, const Place* includedAt) {
    std::size_t total = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(parser_, static_cast<int>(kReadChunk));
        if (!buffer) throw std::bad_alloc();
        const ssize_t got = common::ReadRetried(fd, buffer, kReadChunk);
        if (got < 0) {
            reader_.Unreadable(path_, includedAt, errno);
            return {};
        }
        total += static_cast<std::size_t>(got);
        // The bound is checked before the chunk is parsed, so nothing past 64 MiB reaches expat.
        if (total > kMaxFileSize) {
            reader_.Error({path_, 0, 0}, "larger than " + std::to_string(kMaxFileSize >> 20) +
                                             " MiB: not a message definition file");
            return {};
        }
        const XML_Status status = XML_ParseBuffer(parser_, static_cast<int>(got), got == 0);
        if (status == XML_STATUS_SUSPENDED) return {};
        if (status == XML_STATUS_ERROR) {
            // A stop of our own has already said why.
            if (XML_GetErrorCode(parser_) != XML_ERROR_ABORTED)
                reader_.Error(Here(), XML_ErrorString(XML_GetErrorCode(parser_)));
            return {};
        }
        if (got == 0) return std::move(includes_);
    }
}

// For an included file, the problem is placed at the <include> that named it, with the file as a
// second place. A file named directly is placed at the file itself.
void DialectReader::Unreadable(const std::string& path, const Place* includedAt, int error) {
    if (includedAt)
        problems_.push_back({Problem::Severity::Error, *includedAt, "cannot read", Place{path, 0, 0},
                             std::string(": ") + std::strerror(error)});
    else
        Error({path, 0, 0}, std::strerror(error));
}

// Whether the id was known is checked before Add. A definition that repeats a known one without
// conflict therefore adds nothing to `read_`, and a conflicting one is reported and left out.
void DialectReader::Define(MessageDefinition message) {
    MessageInfo info = Summarise(message);
    const bool known = table_.Find(info.id) != nullptr;
    if (const auto conflict = table_.Add(info)) {
        problems_.push_back(ConflictProblem(info, *conflict->earlier));
        return;
    }
    if (!known) read_.push_back(std::move(message));
}

void DialectReader::Read(const std::string& path, const Place* includedAt) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        Unreadable(path, includedAt, errno);
        if (fd >= 0) close(fd);
        return;
    }
    const auto same = std::find_if(files_.begin(), files_.end(), [&](const FileIdentity& f) {
        return f.device == st.st_dev && f.inode == st.st_ino;
    });
    // A file met again is never read twice. Only an include into a file still being read warns, as
    // a cycle; a finished file, or one named twice at the top level, is skipped silently.
    if (same != files_.end()) {
        close(fd);
        if (!same->finished && includedAt)
            problems_.push_back({Problem::Severity::Warning, *includedAt, "include cycle: not reading again",
                                 Place{path, 0, 0}, ", which is still being read"});
        return;
    }
    // An index is kept rather than a reference, because the recursive reads below push to `files_`
    // and may reallocate it.
    const std::size_t index = files_.size();
    files_.push_back({st.st_dev, st.st_ino, false});
    std::vector<std::pair<std::string, Place>> includes;
    {
        XmlFile file(*this, path);
        includes = file.Parse(fd, includedAt);
    }
    close(fd);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Include names count from the including file's folder. "defs/./a/../b.xml" normalises to
    // "defs/b.xml", and an absolute name replaces the folder.
    for (const auto& [name, place] : includes) Read((folder / name).lexically_normal().string(), &place);
    files_[index].finished = true;
}

}  // namespace

// Files are read in the order given, each with its includes before the next file.
std::vector<MessageDefinition> ReadDialect(const std::vector<std::string>& files, MessageTable& table,
                                           Problems& problems) {
    std::vector<MessageDefinition> read;
    DialectReader reader(table, problems, read);
    for (const std::string& file : files) reader.Read(file, nullptr);
    return read;
}

}  // namespace mavlink
