/* A stand-in for the native launcher's cross-domain helper, for exercising the managed side of the call
   on Linux: it records what it was given and returns the result a test asked for. */
#include <stdint.h>
#include <string.h>

typedef struct
{
    uint32_t hr;
    int32_t isEndUser;
} INVOKERESULT;

enum { STRING_CAPACITY = 1024 };

static uint32_t g_hr;
static int32_t g_isEndUser;
static int g_calls;
static void* g_domain;
static uint16_t g_strings[4][STRING_CAPACITY];
static int g_lengths[4];

void StandIn_SetResult(uint32_t hr, int32_t isEndUser)
{
    g_hr = hr;
    g_isEndUser = isEndUser;
    g_calls = 0;
}

static void Record(int which, const uint16_t* text)
{
    if (!text)
    {
        g_lengths[which] = -1;
        return;
    }
    int length = 0;
    while (text[length] && length < STRING_CAPACITY)
    {
        g_strings[which][length] = text[length];
        ++length;
    }
    g_lengths[which] = length;
}

INVOKERESULT StandIn_InvokeMethodInAppDomain(void* domain, const uint16_t* assemblyName, const uint16_t* assemblyFile,
                                             const uint16_t* className, const uint16_t* methodName)
{
    ++g_calls;
    g_domain = domain;
    Record(0, assemblyName);
    Record(1, assemblyFile);
    Record(2, className);
    Record(3, methodName);
    INVOKERESULT result = { g_hr, g_isEndUser };
    return result;
}

void* StandIn_GetHelperAddress(void)
{
    return (void*)&StandIn_InvokeMethodInAppDomain;
}

int StandIn_GetCallCount(void)
{
    return g_calls;
}

void* StandIn_GetLastDomain(void)
{
    return g_domain;
}

/* The length of a recorded string (its units copied into buffer), or -1 when it was a null pointer. */
int StandIn_GetLastString(int which, uint16_t* buffer, int capacity)
{
    int length = g_lengths[which];
    if (length > 0)
        memcpy(buffer, g_strings[which], sizeof(uint16_t) * (size_t)(length < capacity ? length : capacity));
    return length;
}
