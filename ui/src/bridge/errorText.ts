// A command's refusal arrives as its error text; anything else thrown is shown by its message.
export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
