/*
 * Maps a whole file in the constructor and unmaps it in the destructor, so the view that bytes()
 * gives must not be used after the object is gone.
 */
#include "panel/viewers/MappedFile.h"

#include "platform/files/NativeFile.h"

MappedFile::MappedFile(const QString& path)
{
    if (!OpenFileForReading(m_file, path, &m_error))
        return;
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
