#include "base/LineAssembler.h"

namespace kestrova {

void LineAssembler::put(char c)
{
    if (m_cursor < m_buffer.size())
        m_buffer[m_cursor] = c;
    else
        m_buffer.append(c);
    ++m_cursor;
}

void LineAssembler::feed(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        switch (c) {
        case '\0':
        case '\a':
            put(' ');
            break;
        case '\b':
            if (m_cursor > 0) --m_cursor;
            break;
        case '\t':
            for (int k = 0; k < 8; ++k)
                put(' ');
            break;
        case '\r':
            m_cursor = 0;
            break;
        case '\n':
            m_report(m_buffer, m_startsOnNewLine);
            m_buffer.clear();
            m_cursor = 0;
            m_startsOnNewLine = true;
            break;
        default:
            put(c);
        }
    }
    m_report(m_buffer, m_startsOnNewLine);
    m_startsOnNewLine = false;
}

void LineAssembler::finish()
{
    m_report(m_buffer, m_startsOnNewLine);
    m_startsOnNewLine = false;
}

void LineAssembler::reset()
{
    m_buffer.clear();
    m_cursor = 0;
    m_startsOnNewLine = true;
}

} // namespace kestrova
