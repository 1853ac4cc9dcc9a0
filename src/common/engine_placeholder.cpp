// The engine library needs one translation unit until the engine folders hold code.
namespace tavrine_engine_detail { int placeholder = 0; }
