// The prompts an empty thread offers.
export interface Starter {
  label: string;
  prompt: string;
}

export const GENERAL_STARTERS: Starter[] = [
  { label: "Summarize my recent notes", prompt: "Summarize my recent notes" },
  { label: "What's in my Inbox?", prompt: "What's in my Inbox?" },
  { label: "List my databases", prompt: "List my databases" },
];

export const PAGE_STARTERS: Starter[] = [
  { label: "Summarize this page", prompt: "Summarize this page concisely." },
  { label: "Translate this page", prompt: "Translate this page into clear, natural English (or ask which language if already in English)." },
  { label: "Analyze for insights", prompt: "Analyze this page for key insights, gaps, or open questions." },
  { label: "Extract action items", prompt: "Extract concrete action items from this page." },
];

export const SELECTION_STARTERS: Starter[] = [
  { label: "Summarize selection", prompt: "Summarize the selected blocks concisely." },
  { label: "Improve writing", prompt: "Improve the clarity and flow of the selected blocks." },
  { label: "Analyze for insights", prompt: "Analyze the selected blocks for key insights, gaps, or questions." },
  { label: "Extract action items", prompt: "Extract concrete action items from the selected blocks." },
];
