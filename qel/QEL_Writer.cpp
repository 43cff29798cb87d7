// Writes a loaded program back as assembly text that reads back to the
// same declarations, interface records and instructions.
#include "qel/QEL_Code.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Preprocessor.h"

#include "sys/SYS_Time.h"
#include "util/UT_DateFormat.h"
#include "util/UT_String.h"

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

namespace {

bool hasCommentMarker(const char *text)
{
    return strstr(text, "//") || strstr(text, "/*");
}

// Whether the text holds a name, as the preprocessor splits names out of
// a line, that starts with two underscores: the names of the macros every
// preprocessor defines (__LINE__, __FILE__, __qel, ...). Outside double
// quotes the preprocessor would put the macro's value in its place when
// the text is read back.
bool hasReservedName(const char *text)
{
    for (const char *p = text; *p;) {
        if (!QELppNameStart(*p)) {
            p++;
            continue;
        }
        if (p[0] == '_' && p[1] == '_')
            return true;
        while (QELppNameChar(*p))
            p++;
    }
    return false;
}

// Whether the text must go inside double quotes to pass the preprocessor
// unchanged.
bool preprocessorChanges(const char *text)
{
    return hasCommentMarker(text) || hasReservedName(text);
}

} // namespace

std::string QELquoteText(const char *text, bool emptyAsQuotes)
{
    if (!text || !*text)
        return emptyAsQuotes ? "\"\"" : "";
    std::string body;
    bool space = false;
    for (const char *p = text; *p; p++) {
        switch (*p) {
        case '\b': body += "\\b"; break;
        case '\t': body += "\\t"; space = true; break;
        case '\n': body += "\\n"; space = true; break;
        case '\r': body += "\\r"; space = true; break;
        case '"': body += "\\\""; break;
        default:
            if (isspace((unsigned char)*p))
                space = true;
            body += *p;
        }
    }
    // Quotes and backslashes the word splitter would take apart are
    // escaped too, so that every text reads back as one word. Texts with a
    // double quote or a comment marker are quoted as well: the preprocessor
    // takes a quote outside a string for the start of one that may go on
    // over the next lines, strips a comment that starts outside one and
    // expands the macro names it finds outside one.
    if (space || strpbrk(text, "'\\\"") || preprocessorChanges(text))
        return "\"" + body + "\"";
    return body;
}

// The preprocessor reads the line first: it strips comments outside
// double quotes, and it takes a double or single quote outside a string
// for the start of one that goes on to its closing quote, on later lines if
// need be. Where the string's stored text form reads back unchanged through
// both (no backslash, no quote of either kind, no comment marker) the word
// is that form. Otherwise every character goes inside double quotes, where
// the splitter keeps everything, except a double quote, which goes in single
// quotes together with the backslashes before it, and a run of backslashes
// at the end, which goes after the closing quote: the splitter never ends a
// quoted part at a quote that follows a backslash.
std::string QELverbatimWord(const char *text)
{
    const std::string t = text ? text : "";
    std::string word;
    if (t.find_first_of("\\'\"") == std::string::npos && !preprocessorChanges(t.c_str())) {
        UTappendAsciiForm(word, t.c_str());
        return word;
    }
    bool open = false; // inside a double-quoted part
    for (size_t i = 0; i < t.size();) {
        size_t end = t.find_first_not_of('\\', i);
        size_t run = (end == std::string::npos ? t.size() : end) - i;
        if (i + run == t.size() || t[i + run] == '"') {
            if (open)
                word += '"';
            open = false;
            if (i + run == t.size()) {
                word.append(run, '\\');
                break;
            }
            word += '\'';
            word.append(run, '\\');
            word += "\"'";
        } else {
            if (!open)
                word += '"';
            open = true;
            word.append(t, i, run + 1);
        }
        i += run + 1;
    }
    if (open)
        word += '"';
    return word;
}

namespace {

// The verbatim word of a text on a line of its own kind. A line feed is
// written as a backslash and n: a raw one would end the line inside the
// quotes and the rest of the text would be read as code. It always lies
// inside quotes, so the splitter keeps those two characters.
std::string lineWord(const char *text)
{
    std::string out;
    for (char c : QELverbatimWord(text))
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// The input joins a line that ends in a backslash to the next one, so such
// a line gets a blank before its line end.
void endLine(std::ostream &os, const std::string &last)
{
    os << (!last.empty() && last.back() == '\\' ? " \n" : "\n");
}

} // namespace

// The reader takes the interface texts (labels, groups, choice tokens and
// labels) as the splitter leaves them and undoes no escapes, so the escaped
// quoted form would read back changed (a tab as a backslash and t); every
// text of the line is written as the word the splitter reads back as it.
void QELwriteInterfaceLine(std::ostream &os, const char *kind, const char *a, const char *b,
                           const char *c)
{
    os << "\t_ui " << kind << "\t";
    std::string last;
    if (a)
        os << (last = lineWord(a));
    if (b)
        os << " " << (last = lineWord(b));
    if (c)
        os << " " << (last = lineWord(c));
    endLine(os, last);
}

namespace {

// The form of a text the reader turns back into characters (string
// defaults, help and info lines). A backslash is doubled where the reader
// would otherwise take it and what follows for an escape: before b, n, r,
// t, a backslash, or a character written as an escape. A run of backslashes
// that ends a quoted text goes after the closing quote, since the word
// splitter never ends a quoted part at a quote that follows a backslash.
std::string escapedWord(const char *text, bool emptyAsQuotes)
{
    std::string doubled;
    for (const char *p = text; p && *p; p++) {
        doubled += *p;
        if (*p == '\\' && p[1] && strchr("bnrt\\\"\b\t\n\r", p[1]))
            doubled += '\\';
    }
    std::string q = QELquoteText(doubled.c_str(), emptyAsQuotes);
    if (q.size() >= 3 && q[0] == '"' && q.back() == '"' && q[q.size() - 2] == '\\') {
        size_t run = q.find_last_not_of('\\', q.size() - 2) + 1;
        q = q.substr(0, run) + "\"" + q.substr(run, q.size() - 1 - run);
    }
    return q;
}

void writeTextLines(std::ostream &os, const char *keyword, const std::string &text)
{
    size_t start = 0;
    for (;;) {
        size_t brk = text.find_first_of("\n\r", start);
        std::string line = text.substr(start, brk == std::string::npos ? std::string::npos
                                                                         : brk - start);
        if (brk == std::string::npos || !line.empty()) {
            std::string word = escapedWord(line.c_str(), false);
            os << "\t" << keyword << "\t" << word;
            endLine(os, word);
        }
        if (brk == std::string::npos)
            return;
        start = brk + 1;
    }
}

void writeFloat(std::ostream &os, float f)
{
    char buf[32];
    snprintf(buf, sizeof buf, " %.9g", f);
    os << buf;
}

} // namespace

int QEL_Code::write(std::ostream &os) const
{
    os << "# QEL assembler code - generated: ";
    UTformatTimeStream(os, "%A %B %d, %Y (%R)\n", SYSgetCalendarTime());
    if (!myName.empty())
        os << "_name\t" << myName << "\n";
    if (!myLabel.empty()) {
        // The reader takes the label word as the splitter leaves it.
        std::string word = lineWord(myLabel.c_str());
        os << "_label\t" << word;
        endLine(os, word);
    }
    // The part after the last line break is always written, so an empty
    // text gives one empty line of each.
    writeTextLines(os, "_help", myHelp);
    writeTextLines(os, "_info", myInfo);
    const QEL_DataSegment &seg = myData;
    for (int i = 0; i < seg.entries(); i++) {
        int storage = seg.getStorage(i);
        if (storage > QEL_STORE_VARIABLE)
            continue;
        int type = seg.getType(i);
        if (type <= 0)
            QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "Undefined internal type\n");
        if (storage <= 0)
            QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "Undefined internal storage\n");
        bool exported = seg.getMarks(i) & QEL_MARK_EXPORT;
        os << "_decl " << seg.getName(i) << " " << QELtypeName(type) << " "
           << (exported ? "export" : QELstorageName(storage));
        const void *v = seg.getValue(i);
        std::string last;
        if ((storage == QEL_STORE_PARM || storage == QEL_STORE_CONST) && v) {
            if (type == QEL_TYPE_INT) {
                os << " " << *static_cast<const int32_t *>(v);
            } else if (type == QEL_TYPE_STRING) {
                // In double quotes around the quoted form; the empty text's
                // quoted form is a pair of its own, and the two pairs read
                // back as the empty text. A text the quoted form already
                // encloses (one holding white space or a character the
                // reader would take apart) keeps only those, so that it
                // reads back as one word.
                const char *text = static_cast<const char *>(v);
                std::string q = escapedWord(text, true);
                if (!*text || q[0] != '"')
                    q = "\"" + q + "\"";
                os << " " << q;
                last = q;
            } else {
                for (int k = 0; k < QELtypeComponents(type); k++)
                    writeFloat(os, static_cast<const float *>(v)[k]);
            }
        }
        endLine(os, last);
        QEL_InterfaceRecord *rec = const_cast<QEL_DataSegment &>(seg).getInterfaceRecord(i, false);
        if (!rec)
            continue;
        const char *name = seg.getName(i);
        if (rec->getLabel())
            QELwriteInterfaceLine(os, "label", name, rec->getLabel(), nullptr);
        if (rec->getGroup())
            QELwriteInterfaceLine(os, "group", rec->getGroup(), name, nullptr);
        if (rec->hint)
            QELwriteInterfaceLine(os, "hint", name, QELhintName(rec->hint), nullptr);
        if (rec->flags & QEL_IFACE_HAS_RANGE) {
            char lo[32], hi[32];
            snprintf(lo, sizeof lo, "%g", rec->rangeMin);
            snprintf(hi, sizeof hi, "%g", rec->rangeMax);
            QELwriteInterfaceLine(os, "range", name, lo, hi);
        }
        for (const QEL_InterfaceChoice &c : rec->getChoices())
            QELwriteInterfaceLine(os, "choice", name, c.token.c_str(), c.label.c_str());
    }
    // Instruction numbers of the jump targets.
    const int count = (int)myCells.size();
    std::vector<int> instrAt(count + 1, -1);
    std::vector<bool> isTarget(count + 1, false);
    int k = 0;
    for (int i = 0; i < count; i += 1 + myCells[i].count)
        instrAt[i] = k++;
    for (int i = 0; i < count; i += 1 + myCells[i].count)
        for (int a = 1; a <= myCells[i].count; a++)
            if (myCells[i + a].flags & QEL_CELL_LABEL) {
                long t = (long)i + myCells[i + a].value;
                if (t >= 0 && t < count)
                    isTarget[t] = true;
            }
    os << ":S\n";
    for (int i = 0; i < count; i += 1 + myCells[i].count) {
        if (isTarget[i])
            os << ":" << instrAt[i] << "\n";
        os << myCells[i].op->getText();
        for (int a = 1; a <= myCells[i].count; a++) {
            const QEL_Cell &c = myCells[i + a];
            if (c.flags & QEL_CELL_SYMBOL) {
                if (c.value >= 0 && c.value < seg.entries())
                    os << " " << seg.getName(c.value);
            } else if (c.flags & QEL_CELL_LABEL) {
                long t = (long)i + c.value;
                if (t < 0)
                    os << " :S";
                else if (t >= count)
                    os << " :E";
                else if (instrAt[t] >= 0)
                    os << " :" << instrAt[t];
                else
                    os << " :unknown";
            }
        }
        os << "\n";
    }
    os << ":E\n_code_end\n";
    return os.good() ? 1 : 0;
}
