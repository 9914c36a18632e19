#pragma once
// The shipped product's identity, written into the launcher by Launcher.rc. The build reads these
// lines too, for the build identity and the version's other forms (LauncherBuild.h).

#define QUOR_SHIPPED_COMPANY "Quorvex"
#define QUOR_SHIPPED_PRODUCT "StavrikTestRunner"
#define QUOR_SHIPPED_VERSION "1.0.0.0"
