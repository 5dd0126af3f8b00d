// The entry of the program that links every benchmark beside the tests: it is built to show
// that they still compile and link, and never run.
int main()
{
    return 0;
}
