#include "panel/viewers/MappedFile.h"

MappedFile::MappedFile(const QString& path)
    : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return;
    }
    const qint64 size = m_file.size();
    if (size > 0) {
        m_map = m_file.map(0, size);
        if (!m_map) {
            m_error = m_file.errorString();
            return;
        }
        m_bytes = QByteArrayView(reinterpret_cast<const char*>(m_map), size);
    }
    m_ok = true;
}

MappedFile::~MappedFile()
{
    if (m_map)
        m_file.unmap(m_map);
}
