// The lab's screen, as the frame's route table loads it.
export { LabView } from './LabView';
