using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace Quorvex.Launcher.Msil
{
    /// <summary>One entry of a pack's central directory: its name as stored and its uncompressed length.</summary>
    internal struct PlainZipEntry
    {
        public string FullName;
        public long Length;
    }

    /// <summary>
    /// The central directory of a plain ZIP pack, read straight from its bytes, so that a start with everything in
    /// place decides from names and lengths alone. Plain means what every ZIP reader reads alike: one disk, no ZIP64
    /// values, printable ASCII names, the directory right before its end record, which ends the pack. Anything else is
    /// left to the archive reader, which takes every pack this class takes and reads the same names and lengths.
    /// </summary>
    internal static class PlainZipDirectory
    {
        private const uint END_RECORD_SIGNATURE = 0x06054b50;
        private const uint ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
        private const uint DIRECTORY_RECORD_SIGNATURE = 0x02014b50;
        private const int END_RECORD_SIZE = 22;
        private const int ZIP64_LOCATOR_SIZE = 20;
        private const int DIRECTORY_RECORD_SIZE = 46;
        private const int LONGEST_COMMENT = 0xFFFF;

        /// <summary>The entries in directory order, or null when the pack is not plain (or not a ZIP at all).</summary>
        public static List<PlainZipEntry> TryRead(Stream pack)
        {
            if (!pack.CanSeek || pack.Length < END_RECORD_SIZE || pack.Length > int.MaxValue)
                return null;
            long length = pack.Length;
            // Mostly the end record ends the pack without a comment: then there is nothing to search.
            int tailLength = (int)Math.Min(length, END_RECORD_SIZE + ZIP64_LOCATOR_SIZE);
            byte[] tail = ReadAt(pack, length - tailLength, tailLength);
            if (tail == null)
                return null;
            int end = tailLength - END_RECORD_SIZE;
            if (ReadUInt32(tail, end) != END_RECORD_SIGNATURE || ReadUInt16(tail, end + 20) != 0)
            {
                tailLength = (int)Math.Min(length, END_RECORD_SIZE + LONGEST_COMMENT + ZIP64_LOCATOR_SIZE);
                tail = ReadAt(pack, length - tailLength, tailLength);
                if (tail == null)
                    return null;
                // The last signature of an end record anywhere in the tail must be the end record, its comment ending the pack.
                end = LastIndexOf(tail, END_RECORD_SIGNATURE);
                if (end < 0 || end > tailLength - END_RECORD_SIZE || end + END_RECORD_SIZE + ReadUInt16(tail, end + 20) != tailLength)
                    return null;
            }
            if (end >= ZIP64_LOCATOR_SIZE && ReadUInt32(tail, end - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
                return null;
            int disk = ReadUInt16(tail, end + 4), directoryDisk = ReadUInt16(tail, end + 6);
            int countOnDisk = ReadUInt16(tail, end + 8), count = ReadUInt16(tail, end + 10);
            uint directorySize = ReadUInt32(tail, end + 12), directoryOffset = ReadUInt32(tail, end + 16);
            long endPosition = length - tailLength + end;
            if (disk != 0 || directoryDisk != 0 || countOnDisk != count || count == 0xFFFF || directorySize == 0xFFFFFFFF ||
                directoryOffset == 0xFFFFFFFF || (long)directoryOffset + directorySize != endPosition)
                return null;

            byte[] directory = ReadAt(pack, directoryOffset, (int)directorySize);
            if (directory == null)
                return null;
            var entries = new List<PlainZipEntry>(count);
            int position = 0;
            while (position < directory.Length)
            {
                if (directory.Length - position < DIRECTORY_RECORD_SIZE || ReadUInt32(directory, position) != DIRECTORY_RECORD_SIGNATURE)
                    return null;
                uint packedSize = ReadUInt32(directory, position + 20), unpackedSize = ReadUInt32(directory, position + 24);
                int nameLength = ReadUInt16(directory, position + 28), extraLength = ReadUInt16(directory, position + 30);
                int commentLength = ReadUInt16(directory, position + 32), startDisk = ReadUInt16(directory, position + 34);
                uint localOffset = ReadUInt32(directory, position + 42);
                int next = position + DIRECTORY_RECORD_SIZE + nameLength + extraLength + commentLength;
                if (packedSize == 0xFFFFFFFF || unpackedSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF || startDisk != 0 ||
                    next > directory.Length)
                    return null;
                string name = TryReadPrintableAscii(directory, position + DIRECTORY_RECORD_SIZE, nameLength);
                if (name == null)
                    return null;
                entries.Add(new PlainZipEntry { FullName = name, Length = unpackedSize });
                position = next;
            }
            return entries.Count == count ? entries : null;
        }

        private static byte[] ReadAt(Stream stream, long offset, int count)
        {
            var bytes = new byte[count];
            stream.Position = offset;
            int total = 0;
            while (total < count)
            {
                int read = stream.Read(bytes, total, count - total);
                if (read <= 0)
                    return null;
                total += read;
            }
            return bytes;
        }

        private static int LastIndexOf(byte[] bytes, uint signature)
        {
            for (int i = bytes.Length - 4; i >= 0; i--)
            {
                if (bytes[i] == (byte)signature && ReadUInt32(bytes, i) == signature)
                    return i;
            }
            return -1;
        }

        // Every code page and UTF-8 read these bytes alike.
        private static string TryReadPrintableAscii(byte[] bytes, int offset, int count)
        {
            for (int i = 0; i < count; i++)
            {
                byte b = bytes[offset + i];
                if (b < 0x20 || b > 0x7E)
                    return null;
            }
            return Encoding.ASCII.GetString(bytes, offset, count);
        }

        internal static int ReadUInt16(byte[] bytes, int offset)
        {
            return bytes[offset] | (bytes[offset + 1] << 8);
        }

        internal static uint ReadUInt32(byte[] bytes, int offset)
        {
            return (uint)(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (bytes[offset + 3] << 24));
        }
    }
}
