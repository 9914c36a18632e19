/* AttributeLoop LIST: one GetFileAttributesExW per path in LIST (UTF-8, one a line), the bare cost
   that a warm start of the content expansion is measured against. Prints the loop's time in ms. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    FILE* list = _wfopen(argv[1], L"rb");
    if (list == NULL)
        return 1;
    size_t count = 0, capacity = 4096;
    wchar_t** paths = malloc(capacity * sizeof(wchar_t*));
    char line[4096];
    while (fgets(line, sizeof line, list) != NULL)
    {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == 0)
            continue;
        if (count == capacity)
            paths = realloc(paths, (capacity *= 2) * sizeof(wchar_t*));
        int length = MultiByteToWideChar(CP_UTF8, 0, line, -1, NULL, 0);
        paths[count] = malloc(length * sizeof(wchar_t));
        MultiByteToWideChar(CP_UTF8, 0, line, -1, paths[count], length);
        ++count;
    }
    fclose(list);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    size_t found = 0;
    for (size_t i = 0; i < count; ++i)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(paths[i], GetFileExInfoStandard, &data))
            ++found;
    }
    QueryPerformanceCounter(&end);
    printf("%zu %zu %.3f\n", count, found, (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart);
    return found == count ? 0 : 1;
}
