using System;
using System.Runtime.InteropServices;

namespace Quorvex.Launcher.Msil
{
    /// <summary>
    /// The runtime host's <c>ICorRuntimeHost</c>, declared in the interface's published method order; only the domain
    /// methods are called, the others hold their places in the table.
    /// </summary>
    [ComImport]
    [Guid("CB2F6722-AB3A-11D2-9C40-00C04FA30A3E")]
    [InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
    internal interface ICorRuntimeHost
    {
        [PreserveSig] int CreateLogicalThreadState();
        [PreserveSig] int DeleteLogicalThreadState();
        [PreserveSig] int SwitchInLogicalThreadState(IntPtr fiberCookie);
        [PreserveSig] int SwitchOutLogicalThreadState(out IntPtr fiberCookie);
        [PreserveSig] int LocksHeldByLogicalThread(out uint count);
        [PreserveSig] int MapFile(IntPtr file, out IntPtr mapAddress);
        [PreserveSig] int GetConfiguration(out IntPtr configuration);
        [PreserveSig] int Start();
        [PreserveSig] int Stop();
        [PreserveSig] int CreateDomain([MarshalAs(UnmanagedType.LPWStr)] string friendlyName, [MarshalAs(UnmanagedType.IUnknown)] object identityArray, [MarshalAs(UnmanagedType.IUnknown)] out object appDomain);
        [PreserveSig] int GetDefaultDomain([MarshalAs(UnmanagedType.IUnknown)] out object appDomain);
        [PreserveSig] int EnumDomains(out IntPtr enumHandle);
        [PreserveSig] int NextDomain(IntPtr enumHandle, [MarshalAs(UnmanagedType.IUnknown)] out object appDomain);
        [PreserveSig] int CloseEnum(IntPtr enumHandle);
        [PreserveSig] int CreateDomainEx([MarshalAs(UnmanagedType.LPWStr)] string friendlyName, [MarshalAs(UnmanagedType.IUnknown)] object setup, [MarshalAs(UnmanagedType.IUnknown)] object evidence, [MarshalAs(UnmanagedType.IUnknown)] out object appDomain);
        [PreserveSig] int CreateDomainSetup([MarshalAs(UnmanagedType.IUnknown)] out object appDomainSetup);
        [PreserveSig] int CreateEvidence([MarshalAs(UnmanagedType.IUnknown)] out object evidence);
        [PreserveSig] int UnloadDomain([MarshalAs(UnmanagedType.IUnknown)] object appDomain);
        [PreserveSig] int CurrentDomain([MarshalAs(UnmanagedType.IUnknown)] out object appDomain);
    }

    internal static class CorRuntimeHost
    {
        // Made from their numbers: parsing the text form, or reading the interface's attribute, costs a start
        // several milliseconds each on Mono.
        internal static readonly Guid CLSID_CorRuntimeHost = new Guid(0xCB2F6723, 0xAB3A, 0x11D2, 0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E);
        internal static readonly Guid IID_ICorRuntimeHost = new Guid(0xCB2F6722, 0xAB3A, 0x11D2, 0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E);

        /// <summary>The host of the runtime this code runs in.</summary>
        public static ICorRuntimeHost GetRunningHost()
        {
            return (ICorRuntimeHost)RuntimeEnvironment.GetRuntimeInterfaceAsObject(CLSID_CorRuntimeHost, IID_ICorRuntimeHost);
        }
    }
}
