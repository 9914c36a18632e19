// C#'s default: a private Main, which the launcher's public-only lookup does not find.
class Program
{
    static int Main() { return 0; }
}
