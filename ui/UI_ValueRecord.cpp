// The text records of values: one typed record per value, read back into
// the same type. Records may come from files a synth brought: counts are
// not trusted, arrays grow only as their elements arrive.
#include "ui/UI_Value.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Longest text of a string record and of a string-array element.
const size_t theRecordTextLimit = 510;
const size_t theRecordElementLimit = 511;
// Most elements an array record may hold.
const long theRecordArrayLimit = 1 << 20;

void writeFloat(std::ostream &out, float v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", double(v));
    out << buf;
}

// The rest of the line, at most limit characters (the rest is dropped);
// the line end is consumed.
std::string restOfLine(std::istream &in, size_t limit)
{
    std::string s;
    int c;
    while ((c = in.get()) != EOF && c != '\n')
        if (s.size() < limit)
            s.push_back(char(c));
    return s;
}

} // namespace

int UI_Value::save(std::ostream &out) const
{
    switch (getType())
    {
    case FLOAT:
        out << 'f';
        writeFloat(out, getFloat());
        out << '\n';
        break;
    case INT:
        out << 'i' << getInt() << '\n';
        break;
    case STRING:
    {
        const char *s = getStringPointer();
        out << '"' << (s ? s : "") << '\n';
        break;
    }
    case FLOAT_ARRAY:
    {
        const int n = getCount();
        std::vector<float> v(size_t(n > 0 ? n : 0));
        if (n > 0)
            getValues(v.data(), n);
        out << 'F' << n;
        for (float f : v)
        {
            out << ' ';
            writeFloat(out, f);
        }
        out << '\n';
        break;
    }
    case INT_ARRAY:
    {
        const int n = getCount();
        std::vector<int> v(size_t(n > 0 ? n : 0));
        if (n > 0)
            getValues(v.data(), n);
        out << 'I' << n;
        for (int i : v)
            out << ' ' << i;
        out << '\n';
        break;
    }
    case STRING_ARRAY:
    {
        const int n = getCount();
        std::vector<char *> v(size_t(n > 0 ? n : 0), nullptr);
        if (n > 0)
            getValues(v.data(), n);
        out << 'S' << n << '\n';
        for (char *s : v)
        {
            out << '"' << (s ? s : "") << '\n';
            std::free(s);
        }
        break;
    }
    case POINTER:
        out << "P\n";
        break;
    default:
        break;
    }
    return out.good() ? 1 : 0;
}

int UI_Value::load(std::istream &in)
{
    // The old payload goes first: a record that fails leaves the value
    // without one, as a new value, never with what it held before.
    setValue(static_cast<const char *>(nullptr));
    // Blanks and line ends (a carriage return among them) come before the
    // type letter; any other character ends the read.
    int c;
    while ((c = in.get()) == ' ' || c == '\n' || c == '\r')
        ;
    switch (c)
    {
    case 'f':
    {
        float v = 0;
        in >> v;
        setValue(v);
        return in.fail() ? 0 : 1;
    }
    case 'i':
    {
        int v = 0;
        in >> v;
        setValue(v);
        return in.fail() ? 0 : 1;
    }
    case '"':
        // A text record sets the text as an edit does: the change is
        // announced (the number records set their payload silently).
        setValue(restOfLine(in, theRecordTextLimit).c_str());
        changed(nullptr);
        return 1;
    case 'F':
    case 'I':
    {
        long n = 0;
        if (!(in >> n) || n < 0)
            return 0;
        std::vector<float> fv;
        std::vector<int> iv;
        bool cut = false;
        for (long i = 0; i < n && i < theRecordArrayLimit; i++)
        {
            if (c == 'F')
            {
                float v;
                if (!(in >> v))
                {
                    cut = true;
                    break;
                }
                fv.push_back(v);
            }
            else
            {
                int v;
                if (!(in >> v))
                {
                    cut = true;
                    break;
                }
                iv.push_back(v);
            }
        }
        if (c == 'F')
            setValues(fv.data(), int(fv.size()));
        else
            setValues(iv.data(), int(iv.size()));
        return cut || n > theRecordArrayLimit ? 0 : 1;
    }
    case 'S':
    {
        long n = 0;
        if (!(in >> n) || n < 0)
            return 0;
        std::vector<std::string> texts;
        bool cut = false;
        for (long i = 0; i < n && i < theRecordArrayLimit; i++)
        {
            int q;
            while ((q = in.get()) != EOF && q != '"')
                ;
            if (q == EOF)
            {
                cut = true;
                break;
            }
            texts.push_back(restOfLine(in, theRecordElementLimit));
        }
        std::vector<const char *> ptrs;
        for (const std::string &t : texts)
            ptrs.push_back(t.c_str());
        setValues(ptrs.data(), int(ptrs.size()));
        return cut || n > theRecordArrayLimit ? 0 : 1;
    }
    case 'P':
        setPointer(nullptr);
        return 1;
    default:
        // No record starts here: the value is left empty, as a new one.
        return 0;
    }
}
